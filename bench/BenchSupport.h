#pragma once

// The loop every benchmark shares: one second of a guitar-like signal fed block by block (the copy is
// part of the timed work, as a host's would be, and costs far less than any stage), and the figures
// reported: rtf, CPU time over the audio time rendered (0.05 = 5 % of one core), the slowest block as a
// share of its deadline, and the block at the 99th percentile (on a shared machine the slowest one is often
// the scheduler's, not ours).
#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace bench
{
inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// A decaying 110 Hz note every half second over a little noise, the same on every channel.
inline juce::AudioBuffer<float> guitarLikeSecond (int channels, double sampleRate)
{
    const int length = (int) sampleRate;
    juce::AudioBuffer<float> source (channels, length);
    juce::Random random (1234);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const auto v = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t) * std::exp (-std::fmod (t, 0.5) * 3.0))
                     + 0.01f * (random.nextFloat() - 0.5f);
        for (int ch = 0; ch < channels; ++ch)
            source.setSample (ch, i, v);
    }
    return source;
}

// Runs process(buffer) once per benchmark iteration on consecutive blocks of the test signal.
template <typename Process>
void runBlocks (benchmark::State& state, int channels, int block, double sampleRate, Process&& process)
{
    const auto source = guitarLikeSecond (channels, sampleRate);
    const int sourceLength = source.getNumSamples();
    juce::AudioBuffer<float> buffer (channels, block);
    int position = 0;
    double worstSeconds = 0.0;
    std::vector<float> blockSeconds;
    blockSeconds.reserve (1 << 20);
    const double cpuStart = threadCpuSeconds();
    for (auto _ : state)
    {
        if (position + block > sourceLength)
            position = 0;
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, block);
        position += block;
        const auto started = std::chrono::steady_clock::now();
        process (buffer);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        worstSeconds = std::max (worstSeconds, seconds);
        if (blockSeconds.size() < blockSeconds.capacity())
            blockSeconds.push_back ((float) seconds);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double cpuSeconds = threadCpuSeconds() - cpuStart;
    const double audioSeconds = (double) state.iterations() * block / sampleRate;
    state.counters["rtf"] = audioSeconds > 0.0 ? cpuSeconds / audioSeconds : 0.0;
    state.counters["worst_block_share"] = worstSeconds / (block / sampleRate);
    if (! blockSeconds.empty())
    {
        const auto p99 = blockSeconds.begin() + (std::ptrdiff_t) ((blockSeconds.size() - 1) * 99 / 100);
        std::nth_element (blockSeconds.begin(), p99, blockSeconds.end());
        state.counters["p99_block_share"] = *p99 / (block / sampleRate);
    }
}
} // namespace bench
