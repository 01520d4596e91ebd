// Real-time factor of each room reverb on its own: CPU time over the audio time it renders.
#include <benchmark/benchmark.h>

#include "dsp/ChamberReverb.h"
#include "dsp/PlateReverb.h"

#include <cmath>

namespace
{
constexpr double reverbSampleRate = 48000.0;

// Default settings, normalised as the parameter pull hands them over.
constexpr float decay = (2.0f - 0.3f) / 5.7f, highDamping = (6000.0f - 18000.0f) / -17300.0f,
                lowDamping = (120.0f - 50.0f) / 450.0f, diffusion = 0.75f, highPass = 80.0f / 1180.0f,
                lowPass = 0.3f, preDelay = 0.4f;

template <typename Setup>
void runReverb (benchmark::State& state, Setup&& setUp, const std::function<void (juce::dsp::AudioBlock<float>&)>& process)
{
    const int block = (int) state.range (0);
    setUp (juce::dsp::ProcessSpec { reverbSampleRate, (juce::uint32) block, 2 });

    const int sourceLength = (int) reverbSampleRate;
    juce::AudioBuffer<float> source (2, sourceLength);
    juce::Random random (1234);
    for (int i = 0; i < sourceLength; ++i)
    {
        const auto v = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / reverbSampleRate)
                     + 0.01f * (random.nextFloat() - 0.5f);
        source.setSample (0, i, v);
        source.setSample (1, i, v);
    }

    juce::AudioBuffer<float> buffer (2, block);
    int position = 0;
    for (auto _ : state)
    {
        if (position + block > sourceLength)
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, block);
        position += block;
        juce::dsp::AudioBlock<float> audio (buffer);
        process (audio);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double audioSeconds = (double) state.iterations() * block / reverbSampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlateReverb (benchmark::State& state)
{
    tamborn64::PlateReverb plate;
    runReverb (
        state,
        [&] (const juce::dsp::ProcessSpec& spec)
        {
            plate.prepare (spec);
            plate.reset();
            plate.setEnabled (true);
        },
        [&] (juce::dsp::AudioBlock<float>& audio)
        {
            plate.setParameters (decay, highDamping, lowDamping, diffusion, highPass, lowPass, preDelay, 0.18f);
            plate.process (audio);
        });
}

void BM_ChamberReverb (benchmark::State& state)
{
    tamborn64::ChamberReverb chamber;
    runReverb (
        state, [&] (const juce::dsp::ProcessSpec& spec) { chamber.prepare (spec); },
        [&] (juce::dsp::AudioBlock<float>& audio)
        {
            chamber.setParameters (true, decay, highDamping, lowDamping, diffusion, highPass, lowPass, preDelay, -15.0f);
            chamber.process (audio);
        });
}
} // namespace

BENCHMARK (BM_PlateReverb)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChamberReverb)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
