// Running the stages up to the echo once for two equal channels changes nothing: the output is bit for bit
// the output of a processor that runs every channel, through mono stretches, the routing's crossfades and
// stereo stretches, with every pedal on (the echo included); likewise the post EQ, compressor and slapback.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cstring>

using namespace testhelpers;

namespace
{
constexpr double fs = 48000.0;

struct Scenario
{
    const char* name;
    int program;          // -1: a new processor's defaults
    bool everyPedal;      // every pedal, the gate and both compressors on
    int blockSize;
};

void configure (Tamborn64AudioProcessor& processor, const Scenario& s, bool share)
{
    if (s.program >= 0)
        processor.setCurrentProgram (s.program);
    if (s.everyPedal)
        for (auto* id : { "phaserEnabled", "flangerEnabled", "eqEnabled", "echoEnabled", "noiseGateEnabled",
                          "preCompEnabled", "odEnabled", "postEqEnabled", "postCompEnabled", "slapbackEnabled" })
            setPlain (processor, id, 1.0f);
    processor.setChannelSharing (share);
    processor.setRateAndBufferSizeDetails (fs, s.blockSize);
    processor.prepareToPlay (fs, s.blockSize);
}

// A plucked note on the left, a different one on the right (heard only while the routing is stereo).
juce::AudioBuffer<float> input (int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    juce::Random random (11);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / fs;
        const double decay = std::exp (-3.0 * std::fmod (t, 0.4));
        buffer.setSample (0, i, (float) (0.4 * decay * std::sin (2.0 * pi * 110.0 * t)) + 0.01f * (random.nextFloat() - 0.5f));
        buffer.setSample (1, i, (float) (0.3 * decay * std::sin (2.0 * pi * 164.8 * t + 1.0)));
    }
    return buffer;
}

// Mono routing, then stereo, then mono again; then stereo routing of a host signal that is the same on
// both channels until a difference appears in the middle of a block.
juce::AudioBuffer<float> render (const Scenario& s, bool share)
{
    Tamborn64AudioProcessor processor;
    configure (processor, s, share);
    auto signal = input ((int) (3.0 * fs));
    juce::AudioBuffer<float> out (2, signal.getNumSamples());
    juce::MidiBuffer midi;

    const auto routingAt = [] (int sample)
    {
        if (sample < (int) (1.0 * fs)) return 1.0f;
        if (sample < (int) (1.5 * fs)) return 0.0f;
        return 1.0f;
    };
    for (int start = 0; start < signal.getNumSamples(); start += s.blockSize)
    {
        const int length = std::min (s.blockSize, signal.getNumSamples() - start);
        setPlain (processor, "inputSource", routingAt (start));
        juce::AudioBuffer<float> block (2, length);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal, ch, start, length);
        processor.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, ch, 0, length);
    }
    return out;
}

juce::AudioBuffer<float> renderEqualUntilTheyPart (const Scenario& s, bool share)
{
    Tamborn64AudioProcessor processor;
    configure (processor, s, share);
    setPlain (processor, "inputSource", 0.0f);
    auto signal = input ((int) fs);
    const int partAt = (int) (0.5 * fs) + s.blockSize / 3;
    for (int i = 0; i < partAt; ++i)
        signal.setSample (1, i, signal.getSample (0, i));
    processInBlocks (processor, signal, s.blockSize);
    return signal;
}
} // namespace

class ChannelSharing : public ::testing::TestWithParam<Scenario>
{
};

TEST_P (ChannelSharing, OutputIsBitIdenticalToRunningEveryChannel)
{
    const auto& s = GetParam();
    const auto shared = render (s, true);
    const auto separate = render (s, false);
    EXPECT_TRUE (bitIdentical (shared, separate));
    // The stereo stretch reached the output: the scenario did leave the shared path.
    EXPECT_GT (rms (shared.getReadPointer (1), (int) (1.2 * fs), (int) (0.2 * fs)), 1.0e-3);

    EXPECT_TRUE (bitIdentical (renderEqualUntilTheyPart (s, true), renderEqualUntilTheyPart (s, false)));
}

INSTANTIATE_TEST_SUITE_P (Programs, ChannelSharing,
                          ::testing::Values (Scenario { "program0", 0, false, 128 }, Scenario { "program1", 1, false, 64 },
                                             Scenario { "program2", 2, false, 256 }, Scenario { "defaults", -1, false, 128 },
                                             Scenario { "everyPedal", 0, true, 100 }),
                          [] (const auto& info) { return std::string (info.param.name); });
