// Real-time factor of the cabinet stage: the impulse-response convolution and the two microphones
// (convolution:0 measures the microphones alone).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "dsp/cabinet/CabinetSection.h"


namespace
{
// Runs stereo blocks through one CabinetSection, optionally through the convolution and then
// through its microphone mixer. The three benchmark arguments choose block size, one or two
// microphones, and whether the convolution runs.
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
    // Stereo output follows the second microphone, so bothMics:0 measures one microphone without
    // stereo output.
    mics.setStereoOutput (bothMics);
    mics.setPan (0, -0.3f);
    mics.setPan (1, 0.4f);
    mics.setMicrophones (0, 1, 0.0f, 0.5f);

    bench::runBlocks (state, 2, block, sampleRate, [&] (juce::AudioBuffer<float>& buffer)
    {
        // The AudioBlock only points at the buffer's samples, so the microphones process what the
        // convolution wrote in place.
        const juce::dsp::AudioBlock<float> audio (buffer);
        if (convolve)
            cabinet.processConvolution (audio);
        mics.process (audio);
    });
}
} // namespace

BENCHMARK (BM_Cabinet)
    ->ArgNames ({ "block", "bothMics", "convolution" })
    ->ArgsProduct ({ { 64, 128, 512 }, { 0, 1 }, { 1, 0 } })
    ->Unit (benchmark::kMicrosecond);
