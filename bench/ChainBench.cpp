// Real-time factor of the whole processor: CPU time over the audio time it renders.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;

void BM_Chain (benchmark::State& state)
{
    const int program = (int) state.range (0);
    const int block = (int) state.range (1);

    Tamborn64AudioProcessor processor;
    if (program >= 0)
        processor.setCurrentProgram (program);
    processor.setRateAndBufferSizeDetails (sampleRate, block);
    processor.prepareToPlay (sampleRate, block);

    // One second of a guitar-like test signal, fed block by block (the copy is part of the timed work,
    // as a host's would be, and costs far less than the chain).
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
    juce::MidiBuffer midi;
    int position = 0;
    for (auto _ : state)
    {
        if (position + block > sourceLength)
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, block);
        position += block;
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double audioSeconds = (double) state.iterations() * block / sampleRate;
    // CPU time divided by audio time: kIsRate divides by CPU seconds, kInvert turns it over.
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_Chain)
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
