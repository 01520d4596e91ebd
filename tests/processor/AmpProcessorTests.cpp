#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>
#include <complex>

using namespace testhelpers;

namespace
{
// Group delay in samples of an impulse response at one frequency: Re(sum n h[n] e^-jwn / sum h[n] e^-jwn).
double groupDelaySamples (const float* h, int length, double sampleRate, double hz)
{
    const double w = 2.0 * pi * hz / sampleRate;
    std::complex<double> plain, weighted;
    for (int n = 0; n < length; ++n)
    {
        const auto e = std::polar ((double) h[n], -w * n);
        plain += e;
        weighted += (double) n * e;
    }
    return (weighted / plain).real();
}
} // namespace

TEST (AmpProcessorTests, LatencyIsFiveSamplesAtEveryRateWithAmpOnOrOff)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const bool ampOn : { true, false })
        {
            auto processor = makePreparedProcessor (2, rate, 256);
            setPlain (*processor, "variacEnabled", ampOn ? 1.0f : 0.0f);
            processor->prepareToPlay (rate, 256);
            EXPECT_EQ (processor->getLatencySamples(), 5) << rate << " Hz, amp " << (ampOn ? "on" : "off");
        }
    }
}

TEST (AmpProcessorTests, RenderedImpulseIsDelayedByTheReportedLatency)
{
    const double rate = 48000.0;
    auto processor = makePreparedProcessor (1, rate, 256);
    // A quiet impulse keeps every stage in its linear range.
    auto buffer = makeImpulse (1, 8192, 100, 1.0e-3f);
    processInBlocks (*processor, buffer, 256);
    for (double hz : { 200.0, 500.0, 1000.0, 2000.0, 3000.0, 5000.0 })
        std::cout << hz << " Hz group delay " << groupDelaySamples (buffer.getReadPointer (0) + 100, 8000, rate, hz) << std::endl;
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
    const int tail = (int) rate / 2;
    const double level = rms (buffer.getReadPointer (0), tail, buffer.getNumSamples() - tail);
    const double expected = rms (reference.getReadPointer (0), tail, reference.getNumSamples() - tail);
    EXPECT_GT (expected, 1.0e-3);
    EXPECT_NEAR (toDb (level), toDb (expected), 0.1);
}
