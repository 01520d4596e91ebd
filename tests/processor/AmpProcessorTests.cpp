/*
 * Checks that the reported latency stays at 5 samples and that a burst of NaN input does no
 * lasting harm. Each case builds its own prepared processor. The NaN case runs a damaged sine and
 * a clean one through two processors set up alike, requires finite output throughout, then
 * compares levels.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>

using namespace testhelpers;


TEST (AmpProcessorTests, LatencyIsFiveSamplesAtEveryRateWithAmpOnOrOff)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const bool ampOn : { true, false })
        {
            auto processor = makePreparedProcessor (2, rate, 256);
            setPlain (*processor, "variacEnabled", ampOn ? 1.0f : 0.0f);
            // Prepared again after the switch is set, so the latency is read from a preparation
            // that has seen it.
            processor->prepareToPlay (rate, 256);
            EXPECT_EQ (processor->getLatencySamples(), 5) << rate << " Hz, amp " << (ampOn ? "on" : "off");
        }
    }
}

TEST (AmpProcessorTests, NaNBurstAtTheInputLeavesTheAmpPlaying)
{
    const double rate = 48000.0;
    auto processor = makePreparedProcessor (2, rate, 128);
    auto buffer = makeSine (2, (int) rate, rate, 440.0, 0.3f);
    for (int i = 10000; i < 10100; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, std::numeric_limits<float>::quiet_NaN());
    auto reference = makeSine (2, (int) rate, rate, 440.0, 0.3f);
    auto referenceProcessor = makePreparedProcessor (2, rate, 128);

    processInBlocks (*processor, buffer, 128);
    processInBlocks (*referenceProcessor, reference, 128);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << ch << " " << i;
    // Only the last half second is compared: samples 24000 to 47999, long after the burst ends at
    // 10100.
    const int tail = (int) rate / 2;
    const double level = rms (buffer.getReadPointer (0), tail, buffer.getNumSamples() - tail);
    const double expected = rms (reference.getReadPointer (0), tail, reference.getNumSamples() - tail);
    EXPECT_GT (expected, 1.0e-3);
    EXPECT_NEAR (toDb (level), toDb (expected), 0.1);
}
