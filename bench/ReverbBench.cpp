// Real-time factor of each room reverb on its own: CPU time over the audio time it renders.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "dsp/ChamberReverb.h"
#include "dsp/PlateReverb.h"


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
    // setUp runs once, before runBlocks starts its clocks, while process runs inside them for
    // every block. Whatever a reverb does in its process lambda, setting parameters included, is
    // therefore part of the reported cost.
    const int block = (int) state.range (0);
    setUp (juce::dsp::ProcessSpec { reverbSampleRate, (juce::uint32) block, 2 });

    bench::runBlocks (state, 2, block, reverbSampleRate, [&process] (juce::AudioBuffer<float>& buffer)
    {
        // Wraps the buffer without copying, so the reverb's output lands in the samples that
        // runBlocks refills before the next block.
        juce::dsp::AudioBlock<float> audio (buffer);
        process (audio);
    });
}

void BM_PlateReverb (benchmark::State& state)
{
    tamborn64::PlateReverb plate;
    runReverb (
        state,
        [&] (const juce::dsp::ProcessSpec& spec)
        {
            // Preparing, clearing and enabling happen once, in this order, so the timed blocks
            // begin with the plate switched on.
            plate.prepare (spec);
            plate.reset();
            plate.setEnabled (true);
        },
        [&] (juce::dsp::AudioBlock<float>& audio)
        {
            // The shared values are fractions of their ranges: decay is (2.0 - 0.3) / 5.7, about
            // 0.298, and highDamping is -12000 / -17300, about 0.694. They are pushed before every
            // block, as part of the timed work.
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
            // Takes the same seven shared values as the plate, but its last argument, -15, is not
            // a 0..1 fraction.
            chamber.setParameters (true, decay, highDamping, lowDamping, diffusion, highPass, lowPass, preDelay, -15.0f);
            chamber.process (audio);
        });
}
} // namespace

BENCHMARK (BM_PlateReverb)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChamberReverb)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
