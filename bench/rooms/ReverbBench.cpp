// Real-time factor of each room reverb on its own: CPU time over the audio time it renders.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "dsp/rooms/ChamberReverb.h"
#include "dsp/rooms/PlateReverb.h"


namespace
{
// Measures the plate and chamber reverbs, once with steady settings and once with settings that
// switch back and forth. Each benchmark owns its reverb and gives runReverb two callbacks: one
// prepares it from the spec, the other pushes parameters and processes one block in place.
// Parameters are sent before every block, even when unchanged, so their handling is part of the
// measured path.
constexpr double reverbSampleRate = 48000.0;

// Default settings, normalised as the parameter pull hands them over.
constexpr float decay = (2.0f - 0.3f) / 5.7f, highDamping = (6000.0f - 18000.0f) / -17300.0f,
                lowDamping = (120.0f - 50.0f) / 450.0f, diffusion = 0.75f, highPass = 80.0f / 1180.0f,
                lowPass = 0.3f, preDelay = 0.4f;

// The process callback is a std::function, which adds one indirect call per block, not per sample.
template <typename Setup>
void runReverb (benchmark::State& state, Setup&& setUp, const std::function<void (juce::dsp::AudioBlock<float>&)>& process)
{
    const int block = (int) state.range (0);
    setUp (juce::dsp::ProcessSpec { reverbSampleRate, (juce::uint32) block, 2 });

    bench::runBlocks (state, 2, block, reverbSampleRate, [&process] (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> audio (buffer);
        process (audio);
    });
}

// Shared by both plate benchmarks so that they start from the same cleared, enabled state.
void preparePlate (tamborn64::PlateReverb& plate, const juce::dsp::ProcessSpec& spec)
{
    plate.prepare (spec);
    plate.reset();
    plate.setEnabled (true);
}

void BM_PlateReverb (benchmark::State& state)
{
    tamborn64::PlateReverb plate;
    runReverb (
        state,
        [&] (const juce::dsp::ProcessSpec& spec) { preparePlate (plate, spec); },
        [&] (juce::dsp::AudioBlock<float>& audio)
        {
            // The shared constants arrive as fractions: a decay of 2.0 becomes 1.7 / 5.7, about
            // 0.298, and a high damping of 6000 becomes 12000 / 17300, about 0.694.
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
            // The chamber takes its on switch as the first parameter, so it needs no separate
            // setEnabled call as the plate does.
            chamber.setParameters (true, decay, highDamping, lowDamping, diffusion, highPass, lowPass, preDelay, -15.0f);
            chamber.process (audio);
        });
}

// The same with every setting moving back and forth every 25 blocks, so the ramps and the swept
// pre-delay spend much of the time gliding.
void BM_PlateReverbGliding (benchmark::State& state)
{
    tamborn64::PlateReverb plate;
    // Lives outside the callback and is captured by reference, so the count carries on from block
    // to block.
    int blocks = 0;
    runReverb (
        state,
        [&] (const juce::dsp::ProcessSpec& spec) { preparePlate (plate, spec); },
        [&] (juce::dsp::AudioBlock<float>& audio)
        {
            // Integer division groups the blocks: 0 to 24 give 0 and use the defaults, 25 to 49
            // give 1 and use the other set, and 50 gives 2, back to the defaults.
            const bool other = (blocks++ / 25) % 2 == 1;
            plate.setParameters (other ? 0.7f : decay, other ? 0.2f : highDamping, other ? 0.6f : lowDamping,
                                 other ? 0.3f : diffusion, highPass, lowPass, other ? 0.05f : preDelay, other ? 0.3f : 0.18f);
            plate.process (audio);
        });
}

void BM_ChamberReverbGliding (benchmark::State& state)
{
    tamborn64::ChamberReverb chamber;
    int blocks = 0;
    runReverb (
        state, [&] (const juce::dsp::ProcessSpec& spec) { chamber.prepare (spec); },
        [&] (juce::dsp::AudioBlock<float>& audio)
        {
            // The same 25-block switching as the plate, so the two gliding figures can be
            // compared.
            const bool other = (blocks++ / 25) % 2 == 1;
            chamber.setParameters (true, other ? 0.7f : decay, other ? 0.2f : highDamping, other ? 0.6f : lowDamping,
                                   other ? 0.3f : diffusion, highPass, lowPass, other ? 0.05f : preDelay, other ? -9.0f : -15.0f);
            chamber.process (audio);
        });
}
} // namespace

BENCHMARK (BM_PlateReverb)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChamberReverb)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
// A single block size keeps the switching period fixed: 25 blocks of 128 samples are 3200 samples,
// about 67 ms at 48 kHz. Blocks of 64 would halve it and change how much of the run is spent
// gliding.
BENCHMARK (BM_PlateReverbGliding)->ArgName ("block")->Arg (128)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChamberReverbGliding)->ArgName ("block")->Arg (128)->Unit (benchmark::kMicrosecond);
