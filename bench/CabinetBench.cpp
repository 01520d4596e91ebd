// Real-time factor of the cabinet stage: the impulse-response convolution and the two microphones
// (convolution:0 measures the microphones alone).
#include <benchmark/benchmark.h>

#include "dsp/CabinetSection.h"

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;

void BM_Cabinet (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool bothMics = state.range (1) != 0;
    const bool convolve = state.range (2) != 0;

    tamborn64::CabinetSection cabinet;
    cabinet.prepare ({ sampleRate, (juce::uint32) block, 2 });
    auto& mics = cabinet.getMicMixer();
    mics.setMicEnabled (true, bothMics);
    mics.setStereoOutput (bothMics);
    mics.setPan (0, -0.3f);
    mics.setPan (1, 0.4f);
    mics.setMicrophones (0, 1, 0.0f, 0.5f);

    // One second of a guitar-like signal, fed block by block.
    const int sourceLength = (int) sampleRate;
    juce::AudioBuffer<float> source (2, sourceLength);
    juce::Random random (1234);
    for (int i = 0; i < sourceLength; ++i)
    {
        const auto v = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / sampleRate)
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
        const juce::dsp::AudioBlock<float> audio (buffer);
        if (convolve)
            cabinet.processConvolution (audio);
        mics.process (audio);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double audioSeconds = (double) state.iterations() * block / sampleRate;
    // CPU time divided by audio time: kIsRate divides by CPU seconds, kInvert turns it over.
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_Cabinet)
    ->ArgNames ({ "block", "bothMics", "convolution" })
    ->ArgsProduct ({ { 64, 128, 512 }, { 0, 1 }, { 1, 0 } })
    ->Unit (benchmark::kMicrosecond);
