// Real-time factor of the amplifier model on its own: CPU time over the audio time it renders.
#include <benchmark/benchmark.h>

#include "dsp/amp/AmpModel.h"
#include "dsp/amp/PolyphaseOversampler.h"

#include <cmath>

namespace
{
constexpr double ampSampleRate = 48000.0;

// The product's default amp settings, pushed before every block as the processor does.
void pushDefaults (tamborn64::AmpModel& amp, bool libraryTanh)
{
    // Runs once before prepare and again ahead of each timed block, so the reported factor
    // includes the cost of these calls.
    amp.setEnabled (true);
    amp.setFat (true);
    amp.setParameters (26.0f, 75.0f, 0.45f, 0.72f, 0.68f, 0.62f, 0.55f, 0.62f, false, 1);
    amp.setVolumes (26.0f, 0.55f);
    amp.updateVolumeGains();
    amp.updateBrightCap();
    amp.setInputJack (1);
    amp.setPowerMaster (1.0f);
    amp.setChannelBridge (false);
    // The one setting that varies between runs; with the others fixed, a pair of runs that differ
    // only in libraryTanh shows what that choice costs.
    amp.setUseLibraryTanh (libraryTanh);
}

void BM_Amp (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool libraryTanh = state.range (1) != 0;
    const bool sameOnBothChannels = state.range (2) != 0;

    tamborn64::AmpModel amp;
    // The settings are already in place when prepare runs, so the amp is not prepared with its
    // constructed state.
    pushDefaults (amp, libraryTanh);
    amp.prepare (ampSampleRate, block, 2);

    const int sourceLength = (int) ampSampleRate;
    juce::AudioBuffer<float> source (2, sourceLength);
    juce::Random random (1234);
    for (int i = 0; i < sourceLength; ++i)
    {
        const auto v = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / ampSampleRate)
                     + 0.01f * (random.nextFloat() - 0.5f);
        source.setSample (0, i, v);
        // With different channels, the right one gets extra noise of at most 0.005 either way.
        // That takes a second random draw per sample, so the left channel's noise sequence also
        // differs from the one in the sameChannels runs.
        source.setSample (1, i, sameOnBothChannels ? v : v + 0.01f * (random.nextFloat() - 0.5f));
    }

    juce::AudioBuffer<float> buffer (2, block);
    int position = 0;
    for (auto _ : state)
    {
        // Wraps before a copy could overrun the source: at 512 samples, block 94 would end at
        // 48128, so it starts from 0 instead.
        if (position + block > sourceLength)
            position = 0;
        // The amp overwrites buffer, so each pass needs fresh input; without the copy the amp
        // would be fed its own output.
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, block);
        position += block;
        pushDefaults (amp, libraryTanh);
        juce::dsp::AudioBlock<float> audio (buffer);
        amp.process (audio);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double audioSeconds = (double) state.iterations() * block / ampSampleRate;
    // Audio seconds over CPU seconds, inverted: 10 s of audio rendered in 1 s of CPU gives 0.1.
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The oversampler alone, up and down, on a different signal per channel; JUCE's for comparison.
template <typename Oversampler>
void runOversampler (benchmark::State& state, Oversampler& oversampler, int block, int channels)
{
    juce::AudioBuffer<float> buffer (channels, block);
    juce::Random random (99);
    // Filling channel after channel from one generator gives each its own noise, between -0.25 and
    // 0.25.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < block; ++i)
            buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
    // A deep copy that keeps the noise unchanged. The same block is replayed in every iteration,
    // so there is no position to track here.
    juce::AudioBuffer<float> source (buffer);
    for (auto _ : state)
    {
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, 0, block);
        juce::dsp::AudioBlock<float> audio (buffer);
        // The result is a view of the oversampler's own storage, which the call down then reads
        // back. Nothing alters it in between, so the time is that of the two conversions plus the
        // copy.
        auto up = oversampler.processSamplesUp (audio);
        // Makes the upsampled data count as used, so the compiler cannot drop the work that
        // produced it.
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampler.processSamplesDown (audio);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double audioSeconds = (double) state.iterations() * block / ampSampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PolyphaseOversampler (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const int channels = (int) state.range (1);
    tamborn64::PolyphaseOversampler oversampler;
    // Sized for exactly the channels and samples that runOversampler passes in, and done before
    // the timed loop.
    oversampler.prepare ((size_t) channels, (size_t) block);
    runOversampler (state, oversampler, block, channels);
}

void BM_JuceOversampler (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const int channels = (int) state.range (1);
    // JUCE takes the factor as a power of two, so 2 here means 4 times the rate, through two
    // half-band stages.
    juce::dsp::Oversampling<float> oversampler ((size_t) channels, 2,
                                                juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    // Allocates the internal buffers for up to block samples, and has to come before the first
    // processSamplesUp.
    oversampler.initProcessing ((size_t) block);
    runOversampler (state, oversampler, block, channels);
}
} // namespace

// Three block sizes, two tanh choices and two channel modes give twelve runs.
BENCHMARK (BM_Amp)
    ->ArgNames ({ "block", "libraryTanh", "sameChannels" })
    ->ArgsProduct ({ { 64, 128, 512 }, { 0, 1 }, { 1, 0 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (BM_PolyphaseOversampler)
    ->ArgNames ({ "block", "channels" })
    ->ArgsProduct ({ { 128 }, { 1, 2 } })
    ->Unit (benchmark::kMicrosecond);

// The arguments match those of BM_PolyphaseOversampler, so the rows of the two can be compared one
// to one.
BENCHMARK (BM_JuceOversampler)
    ->ArgNames ({ "block", "channels" })
    ->ArgsProduct ({ { 128 }, { 1, 2 } })
    ->Unit (benchmark::kMicrosecond);
