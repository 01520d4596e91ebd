// Real-time factor of the compressor and the overdrive pedal, each alone, switched on, 48 kHz stereo.
#include <benchmark/benchmark.h>

#include "dsp/Compressor.h"
#include "dsp/Overdrive.h"

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;

// One second of a plucked-string-like signal with level swings, so the compressor works in and out of its knee.
juce::AudioBuffer<float> makeSource()
{
    const int length = (int) sampleRate;
    juce::AudioBuffer<float> source (2, length);
    juce::Random random (1234);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const auto envelope = (float) std::exp (-4.0 * std::fmod (t, 0.25));
        const auto v = envelope * (0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                                   + 0.01f * (random.nextFloat() - 0.5f));
        source.setSample (0, i, v);
        source.setSample (1, i, 0.8f * v);
    }
    return source;
}

template <typename Unit, typename Setup>
void runUnit (benchmark::State& state, Setup&& setup)
{
    const int block = (int) state.range (0);
    Unit unit;
    setup (unit);
    unit.prepare ({ sampleRate, (juce::uint32) block, 2 });

    const auto source = makeSource();
    juce::AudioBuffer<float> buffer (2, block);
    int position = 0;
    for (auto _ : state)
    {
        if (position + block > source.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, block);
        position += block;
        juce::dsp::AudioBlock<float> audio (buffer);
        unit.process (juce::dsp::ProcessContextReplacing<float> (audio));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double audioSeconds = (double) state.iterations() * block / sampleRate;
    // CPU time divided by audio time: kIsRate divides by CPU seconds, kInvert turns it over.
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Compressor (benchmark::State& state)
{
    // The lambda's parameter type has to match the Unit named here, since runUnit() passes it the
    // object it built.
    runUnit<tamborn64::Compressor> (state, [] (tamborn64::Compressor& c)
    {
        c.setEnabled (true);
        c.setParameters (-24.0f, 4.0f, 10.0f, 120.0f, 6.0f);
    });
}

void BM_Overdrive (benchmark::State& state)
{
    runUnit<tamborn64::Overdrive> (state, [] (tamborn64::Overdrive& od)
    {
        od.setEnabled (true);
        od.setParameters (4.0f, 6.0f, 7.0f);
    });
}
} // namespace

BENCHMARK (BM_Compressor)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Overdrive)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
