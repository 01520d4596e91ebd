// Real-time factor of each pedal alone: CPU time over the audio time it renders (48 kHz stereo).
#include <benchmark/benchmark.h>

#include "dsp/Echo.h"
#include "dsp/Flanger.h"
#include "dsp/Phaser.h"
#include "dsp/SixBandEq.h"

#include <cmath>
#include <ctime>

namespace
{
constexpr double sampleRate = 48000.0;

// Counts only the time the calling thread spends on a core, so time when it is descheduled, or
// work done on other threads, stays out of the figure. Seconds and nanoseconds are joined into one
// double: 2 s and 500000000 ns give 2.5.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// These overloads let BM_Pedal set up whatever pedal type it is instantiated with through one
// call, resolved at compile time. A further pedal type needs its own overload here before it can
// be listed at the bottom.
void configure (tamborn64::Phaser& p) { p.setAmount (0.32023406f); }
void configure (tamborn64::Flanger& f) { f.setParameters (0.18f, 0.4f, 0.22f, 0.5f, 2.6f); }
void configure (tamborn64::SixBandEq& e) { e.setGains ({ -2.2f, 0.5f, 4.0f, 2.5f, 2.1f, -3.7f }); }
void configure (tamborn64::Echo& e) { e.setParameters (290.0f, 0.21428572f, 0.12f); }

template <typename Pedal>
void BM_Pedal (benchmark::State& state)
{
    const int block = (int) state.range (0);
    Pedal pedal;
    // The pedal is prepared for exactly the block size and the two channels that the loop hands it
    // later, and this happens before the CPU clock is read.
    pedal.prepare ({ sampleRate, (juce::uint32) block, 2 });
    configure (pedal);

    // One second of a guitar-like signal, copied in block by block as a host would hand it over.
    const int sourceLength = (int) sampleRate;
    juce::AudioBuffer<float> source (2, sourceLength);
    // The fixed seed gives the same noise on every run, so results from different runs rest on the
    // same input.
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
    const double cpuStart = threadCpuSeconds();
    for (auto _ : state)
    {
        // Starts over when a full block no longer fits, so a copy never reads past the source.
        // Blocks of 64 and 128 divide 48000 evenly; with 512, 93 blocks reach 47616 and the
        // remaining 384 samples are skipped.
        if (position + block > sourceLength)
            position = 0;
        // The pedal works in place, so the input is copied in afresh each time; otherwise it would
        // process its own previous output.
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, block);
        position += block;
        configure (pedal); // the per-block pull
        juce::dsp::AudioBlock<float> audio (buffer);
        pedal.process (juce::dsp::ProcessContextReplacing<float> (audio));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double cpuSeconds = threadCpuSeconds() - cpuStart;
    // For example, 1500 iterations of 128 samples make 192000 samples, or 4 s of audio.
    const double audioSeconds = (double) state.iterations() * block / sampleRate;
    // Real-time factor: CPU time over the audio time rendered (0.01 = 1 % of one core).
    state.counters["rtf"] = audioSeconds > 0.0 ? cpuSeconds / audioSeconds : 0.0;
}
} // namespace

BENCHMARK_TEMPLATE (BM_Pedal, tamborn64::Phaser)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (BM_Pedal, tamborn64::Flanger)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (BM_Pedal, tamborn64::SixBandEq)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (BM_Pedal, tamborn64::Echo)->ArgName ("block")->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
