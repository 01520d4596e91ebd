// Real-time factor of the whole processor: CPU time over the audio time it renders, and the slowest
// block as a share of its deadline.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "processor/Tamborn64AudioProcessor.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace
{
constexpr double sampleRate = 48000.0;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

void setPlain (Tamborn64AudioProcessor& processor, const char* id, float value)
{
    if (auto* p = processor.parameters.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// program -1: a new processor's defaults; light: pedals and rooms off on top of that.
void runChain (benchmark::State& state, int program, bool light, int channels)
{
    const int block = (int) state.range (1);

    Tamborn64AudioProcessor processor;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    if (program >= 0)
        processor.setCurrentProgram (program);
    if (light)
        for (auto* id : { "phaserEnabled", "flangerEnabled", "eqEnabled", "echoEnabled" })
            setPlain (processor, id, 0.0f);
    if (light)
        setPlain (processor, "cabinetRoomChoice", 0.0f);
    processor.setRateAndBufferSizeDetails (sampleRate, block);
    processor.prepareToPlay (sampleRate, block);

    // One second of a guitar-like test signal, fed block by block (the copy is part of the timed work,
    // as a host's would be, and costs far less than the chain).
    const int sourceLength = (int) sampleRate;
    juce::AudioBuffer<float> source (channels, sourceLength);
    juce::Random random (1234);
    for (int i = 0; i < sourceLength; ++i)
    {
        const double t = i / sampleRate;
        const auto v = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t) * std::exp (-std::fmod (t, 0.5) * 3.0))
                     + 0.01f * (random.nextFloat() - 0.5f);
        for (int ch = 0; ch < channels; ++ch)
            source.setSample (ch, i, v);
    }

    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    int position = 0;
    double worstSeconds = 0.0;
    const double cpuStart = threadCpuSeconds();
    for (auto _ : state)
    {
        if (position + block > sourceLength)
            position = 0;
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, block);
        position += block;
        const auto started = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        worstSeconds = std::max (worstSeconds, took);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double cpuSeconds = threadCpuSeconds() - cpuStart;
    const double audioSeconds = (double) state.iterations() * block / sampleRate;
    // Real-time factor: CPU time over the audio time rendered (0.05 = 5 % of one core).
    state.counters["rtf"] = audioSeconds > 0.0 ? cpuSeconds / audioSeconds : 0.0;
    state.counters["worst_block_share"] = worstSeconds / (block / sampleRate);
}

void BM_Chain (benchmark::State& state) { runChain (state, (int) state.range (0), false, 2); }
void BM_ChainMono (benchmark::State& state) { runChain (state, (int) state.range (0), false, 1); }
void BM_ChainLight (benchmark::State& state) { runChain (state, (int) state.range (0), true, 2); }
} // namespace

BENCHMARK (BM_Chain)
    ->ArgNames ({ "program", "block" })
    ->ArgsProduct ({ { -1, 0, 1, 2 }, { 64, 128, 512 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainMono)
    ->ArgNames ({ "program", "block" })
    ->ArgsProduct ({ { 0 }, { 64, 128, 512 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainLight)
    ->ArgNames ({ "program", "block" })
    ->ArgsProduct ({ { -1 }, { 64, 128, 512 } })
    ->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
