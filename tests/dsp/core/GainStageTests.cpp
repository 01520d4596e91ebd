/*
 * Feeds constant signals through a GainStage and reads the gain back from the output: with an
 * input of 1.0, each output sample is the gain itself. The stage keeps its ramp position between
 * blocks, so successive runDc() calls on one stage continue the same ramp, and the block lengths
 * are part of the expected numbers. The tests cover the ramp's shape and length, gains set before
 * preparation, decibel limits and how channels are handled.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/core/GainStage.h"

using tamborn64::GainStage;

namespace
{
// Returns channel 0 only; tests that look at other channels build their own buffer. The buffer is
// new on each call, so whatever carries over lives in the stage.
std::vector<float> runDc (GainStage& stage, int numSamples, int channels = 2, float value = 1.0f)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, numSamples);
    juce::dsp::AudioBlock<float> block (buffer);
    stage.process (juce::dsp::ProcessContextReplacing<float> (block));
    return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples);
}

GainStage prepared (double rate, int channels = 2)
{
    GainStage stage;
    stage.prepare ({ rate, 4096, (juce::uint32) channels });
    return stage;
}
} // namespace

// Twenty milliseconds at 48 kHz are 960 samples. Sample i has already taken i + 1 steps, so the
// first output has left unity and index 959 lands on the target, about 0.5012.
TEST (GainStageTests, MinusSixDbIsReachedLinearlyAfterTwentyMilliseconds)
{
    auto stage = prepared (48000.0);
    stage.setGainDecibels (-6.0f);
    const auto out = runDc (stage, 1200);
    const double target = std::pow (10.0, -0.3);
    for (int i = 0; i < 960; ++i)
        ASSERT_NEAR (out[(size_t) i], 1.0 + (target - 1.0) * (i + 1) / 960.0, 5.0e-5) << i; // float steps accumulate
    // Exact equality: the ramp must end on the target itself, not on a sum of float steps close to
    // it.
    EXPECT_EQ (out[959], (float) target);
    EXPECT_EQ (out[1199], (float) target);
    EXPECT_FALSE (stage.isRamping());
}

TEST (GainStageTests, RampBackToUnityPassesBlocksUntouched)
{
    auto stage = prepared (48000.0);
    stage.setGainDecibels (-6.0f);
    runDc (stage, 960);
    stage.setGainDecibels (0.0f);
    // Exactly one ramp length, so unity has to be reached by the last sample of this block.
    runDc (stage, 960);
    EXPECT_TRUE (stage.isUnity());
    const auto out = runDc (stage, 64, 2, 0.3f);
    for (auto v : out)
        ASSERT_EQ (v, 0.3f);
}

// The second call comes halfway, at a gain of about 0.7506. A restarted 960-sample ramp would only
// be at about 0.6259 after the next 480 samples, instead of 0.5012.
TEST (GainStageTests, SettingTheSameGainTwiceDoesNotRestartTheRamp)
{
    auto stage = prepared (48000.0);
    stage.setGainDecibels (-6.0f);
    const auto first = runDc (stage, 480);
    stage.setGainDecibels (-6.0f);
    const auto second = runDc (stage, 480);
    const double target = std::pow (10.0, -0.3);
    EXPECT_NEAR (second[479], target, 1.0e-6); // landed on time: no restart
    EXPECT_LT (second[0], first[479]);
}

// A gain set before prepare() is kept as the target, but the ramp still starts from 1.0: the first
// output is about 1 + 2.981 / 882 = 1.0034.
TEST (GainStageTests, PrepareRampsAStoredGainInFromUnity)
{
    GainStage stage;
    stage.setGainDecibels (12.0f);
    stage.prepare ({ 44100.0, 512, 2 });
    const auto out = runDc (stage, 1000);
    const double target = std::pow (10.0, 0.6);
    const int length = (int) std::floor (44100.0 * 0.02); // 882
    EXPECT_NEAR (out[0], 1.0 + (target - 1.0) / length, 1.0e-5);
    EXPECT_NEAR (out[(size_t) length - 1], target, 1.0e-5);
    EXPECT_NEAR (out[999], target, 1.0e-5);
}

// After 480 mono samples, a one-sample stereo block puts channel 0 at step 481 (about 0.7501) and
// channel 1 at step 1 (about 0.9995).
TEST (GainStageTests, MonoBlockAdvancesOnlyTheFirstSmoother)
{
    auto stage = prepared (48000.0, 2);
    stage.setGainDecibels (-6.0f);
    runDc (stage, 480, 1);
    // The second channel's ramp has not moved: its first sample is the ramp's first step.
    juce::AudioBuffer<float> buffer (2, 1);
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    juce::dsp::AudioBlock<float> block (buffer);
    stage.process (juce::dsp::ProcessContextReplacing<float> (block));
    const double target = std::pow (10.0, -0.3);
    EXPECT_NEAR (buffer.getSample (0, 0), 1.0 + (target - 1.0) * 481 / 960.0, 5.0e-5);
    EXPECT_NEAR (buffer.getSample (1, 0), 1.0 + (target - 1.0) * 1 / 960.0, 2.0e-6);
}

TEST (GainStageTests, DecibelEdgesAndUnpreparedStage)
{
    struct Case { float db; double gain; };
    // At -100 dB and below the gain is exactly zero, while -99.9 dB still gives 10^(-4.995).
    const Case cases[] = { { -100.0f, 0.0 }, { -120.0f, 0.0 }, { -99.9f, 1.0116e-5 }, { 24.0f, 15.848932 } };
    for (const auto& c : cases)
    {
        GainStage stage;
        stage.setGainDecibels (c.db);
        // The tolerance is relative; the small constant keeps it above zero when the expected gain
        // is zero.
        EXPECT_NEAR (stage.getTargetGain(), c.gain, c.gain * 1.0e-4 + 1.0e-12) << c.db;
    }
    // NaN has to give silence rather than a NaN gain that would spread into the samples.
    GainStage nan;
    nan.setGainDecibels (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (nan.getTargetGain(), 0.0f);

    // Without prepare() the stage passes its input through, even with a gain set.
    GainStage unprepared;
    unprepared.setGainDecibels (-12.0f);
    const auto out = runDc (unprepared, 16);
    for (auto v : out)
        ASSERT_EQ (v, 1.0f);
}

TEST (GainStageTests, ChannelsBeyondTheSecondPassUnchangedEvenWhenPreparedForMore)
{
    // A stage holds two smoothers: preparing it for more channels must not make it reach for a third.
    for (const bool ramping : { true, false })
    {
        SCOPED_TRACE (ramping ? "ramping" : "steady");
        auto stage = prepared (48000.0, 4);
        stage.setGainDecibels (-6.0f);
        if (! ramping)
            runDc (stage, 2000, 4); // let the ramp end
        juce::AudioBuffer<float> buffer (4, 480);
        for (int ch = 0; ch < 4; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 480);
        juce::dsp::AudioBlock<float> block (buffer);
        stage.process (juce::dsp::ProcessContextReplacing<float> (block));

        const double target = std::pow (10.0, -0.3);
        // The ramping block covers 480 of 960 steps and ends at 0.5 * 0.7506 = 0.3753; the steady
        // one stays at 0.2506.
        const double expectedLast = ramping ? 0.5 * (1.0 + (target - 1.0) * 480.0 / 960.0) : 0.5 * target;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (buffer.getSample (ch, 479), expectedLast, 5.0e-5) << ch;
        for (int ch = 2; ch < 4; ++ch)
            for (int i = 0; i < 480; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), 0.5f) << "channel " << ch << " sample " << i;
    }
}
