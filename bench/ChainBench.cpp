// Real-time factor of the whole processor: CPU time over the audio time it renders, and the slowest
// block as a share of its deadline.
#include <juce_events/juce_events.h>

#include "bench/BenchSupport.h"
#include "processor/Tamborn64AudioProcessor.h"

namespace
{
constexpr double sampleRate = 48000.0;

void setPlain (Tamborn64AudioProcessor& processor, const char* id, float value)
{
    if (auto* p = processor.parameters.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// program -1: a new processor's defaults; light: pedals and rooms off on top of that; plain: every stage in
// its plain reference form.
void runChain (benchmark::State& state, int program, bool light, int channels, bool share = true, bool plain = false)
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
    processor.setChannelSharing (share);
    processor.setRateAndBufferSizeDetails (sampleRate, block);
    processor.prepareToPlay (sampleRate, block);
    processor.setPlainForms (plain);

    // Warm up before timing: the convolutions take their responses from a loader thread and crossfade to
    // them, and the reverbs' and convolutions' buffers are touched for the first time; a short run would
    // time that start instead of steady playing.
    juce::MidiBuffer midi;
    {
        auto warmUp = bench::guitarLikeSecond (channels, sampleRate);
        juce::AudioBuffer<float> buffer (channels, block);
        for (int second = 0; second < 3; ++second)
        {
            for (int start = 0; start + block <= warmUp.getNumSamples(); start += block)
            {
                for (int ch = 0; ch < channels; ++ch)
                    buffer.copyFrom (ch, 0, warmUp, ch, start, block);
                processor.processBlock (buffer, midi);
            }
            juce::Thread::sleep (50);
        }
    }
    bench::runBlocks (state, channels, block, sampleRate, [&] (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); });
}

void BM_Chain (benchmark::State& state) { runChain (state, (int) state.range (0), false, 2); }
void BM_ChainMono (benchmark::State& state) { runChain (state, (int) state.range (0), false, 1); }
void BM_ChainLight (benchmark::State& state) { runChain (state, (int) state.range (0), true, 2); }
// The stages before the echo run for each channel even when both carry the same guitar: what sharing saves.
void BM_ChainUnshared (benchmark::State& state) { runChain (state, (int) state.range (0), false, 2, false); }
// BM_Chain with the plain reference forms, to compare side by side in one run.
void BM_ChainPlain (benchmark::State& state) { runChain (state, (int) state.range (0), false, 2, true, true); }
} // namespace

BENCHMARK (BM_Chain)
    ->ArgNames ({ "program", "block" })
    ->ArgsProduct ({ { -1, 0, 1, 2 }, { 64, 128, 512 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainPlain)
    ->ArgNames ({ "program", "block" })
    ->ArgsProduct ({ { -1, 0 }, { 64, 128 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainMono)
    ->ArgNames ({ "program", "block" })
    ->ArgsProduct ({ { 0 }, { 64, 128, 512 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainUnshared)
    ->ArgNames ({ "program", "block" })
    ->ArgsProduct ({ { 0 }, { 128 } })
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
