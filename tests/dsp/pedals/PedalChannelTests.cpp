/*
 * Runs the same three checks against four pedals through one typed fixture, with overload
 * resolution on configure picking the settings for each type. A test prepares a unit, configures
 * it, then processes a buffer in place through a replacing context and inspects the samples.
 * Between them the checks cover channels beyond the second, blocks outside the prepared size, and
 * whether any signal survives a reset.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/pedals/Echo.h"
#include "dsp/pedals/Flanger.h"
#include "dsp/pedals/Phaser.h"
#include "dsp/pedals/SixBandEq.h"

#include <cmath>

using namespace tamborn64;

namespace
{
// Each pedal set to colour the sound strongly, so a processed channel always differs from its input.
void configure (Phaser& p) { p.setAmount (0.7f); }
void configure (Flanger& f) { f.setParameters (1.0f, 0.5f, 0.5f, 0.5f, 3.0f); }
void configure (SixBandEq& e) { e.setGains ({ 12.0f, -12.0f, 12.0f, -12.0f, 12.0f, -12.0f }); }
void configure (Echo& e) { e.setParameters (60.0f, 0.5f, 0.5f); }

// The fixed seed gives the same samples on each run, in the range -0.5 up to but not including
// 0.5.
juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (17);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
    return buffer;
}

template <typename Unit>
class PedalChannelTests : public ::testing::Test {};

using Pedals = ::testing::Types<Phaser, Flanger, SixBandEq, Echo>;
TYPED_TEST_SUITE (PedalChannelTests, Pedals);
} // namespace

TYPED_TEST (PedalChannelTests, ProcessesTwoChannelsAndPassesTheRest)
{
    TypeParam unit;
    unit.prepare ({ 48000.0, 512, 4 });
    configure (unit);
    auto buffer = makeNoise (4, 8192);
    // Processing overwrites the buffer, so the reference has to be a deep copy taken first.
    const auto input = buffer;
    testhelpers::renderInBlocks (buffer, 512, [&] (juce::dsp::AudioBlock<float>& block)
    {
        unit.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
    for (int ch = 0; ch < 4; ++ch)
    {
        int same = 0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            same += buffer.getSample (ch, i) == input.getSample (ch, i) ? 1 : 0;
        // Some samples may match by chance or where a pedal has little effect yet, so a processed
        // channel needs fewer than 4096 exact matches out of 8192, while channels 2 and 3 must
        // match in all 8192.
        if (ch < 2)
            EXPECT_LT (same, buffer.getNumSamples() / 2) << "channel " << ch << " should be processed";
        else
            EXPECT_EQ (same, buffer.getNumSamples()) << "channel " << ch << " should pass unchanged";
    }
}

TYPED_TEST (PedalChannelTests, MonoPreparationAndEmptyBlocksAreSafe)
{
    TypeParam unit;
    unit.prepare ({ 48000.0, 64, 1 });
    configure (unit);

    juce::AudioBuffer<float> empty (2, 0);
    juce::dsp::AudioBlock<float> emptyBlock (empty);
    unit.process (juce::dsp::ProcessContextReplacing<float> (emptyBlock));

    // A block with more channels than prepared, and longer than prepared: processed, finite.
    auto buffer = makeNoise (2, 3000);
    juce::dsp::AudioBlock<float> block (buffer);
    unit.process (juce::dsp::ProcessContextReplacing<float> (block));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
}

TYPED_TEST (PedalChannelTests, ResetClearsTheSignalMemory)
{
    TypeParam unit;
    unit.prepare ({ 48000.0, 512, 2 });
    configure (unit);
    auto loud = makeNoise (2, 4800);
    juce::dsp::AudioBlock<float> loudBlock (loud);
    unit.process (juce::dsp::ProcessContextReplacing<float> (loudBlock));

    unit.reset();
    juce::AudioBuffer<float> silence (2, 9600);
    silence.clear();
    juce::dsp::AudioBlock<float> block (silence);
    unit.process (juce::dsp::ProcessContextReplacing<float> (block));
    // The comparison is exact, so even a tiny leftover from the 4800 noise samples, appearing
    // anywhere in the 9600 samples that follow, fails the test.
    EXPECT_EQ (silence.getMagnitude (0, silence.getNumSamples()), 0.0f);
}
