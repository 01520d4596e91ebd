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
    // The amp's circuit delays by a fixed time (so by twice the samples at twice the rate), the oversampler
    // by a fixed number of host samples. Group delays at 48 and 96 kHz separate the two.
    const auto groupDelayAt = [] (double rate, double hz)
    {
        auto processor = makePreparedProcessor (1, rate, 256);
        // A quiet impulse keeps every stage in its linear range.
        auto buffer = makeImpulse (1, (int) rate / 2, 100, 1.0e-3f);
        processInBlocks (*processor, buffer, 256);
        return groupDelaySamples (buffer.getReadPointer (0) + 100, buffer.getNumSamples() - 100, rate, hz);
    };
    // The same four-times polyphase IIR design on its own, as the yardstick at each frequency.
    const auto oversamplerGroupDelayAt = [] (double rate, double hz)
    {
        juce::dsp::Oversampling<float> oversampler (1, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversampler.initProcessing (256);
        oversampler.reset();
        auto buffer = makeImpulse (1, (int) rate / 2, 100, 1.0f);
        juce::dsp::AudioBlock<float> whole (buffer);
        for (size_t start = 0; start < whole.getNumSamples(); start += 256)
        {
            auto block = whole.getSubBlock (start, std::min<size_t> (256, whole.getNumSamples() - start));
            oversampler.processSamplesUp (block);
            oversampler.processSamplesDown (block);
        }
        return groupDelaySamples (buffer.getReadPointer (0) + 100, buffer.getNumSamples() - 100, rate, hz);
    };

    for (const double hz : { 500.0, 1000.0, 2000.0, 4000.0 })
    {
        const double at48 = groupDelayAt (48000.0, hz), at96 = groupDelayAt (96000.0, hz);
        const double oversamplerDelay = 2.0 * at48 - at96;
        // The rate-independent part, that of the oversampler, at the mean of the two normalised frequencies.
        const double expected = 0.5 * (oversamplerGroupDelayAt (48000.0, hz) + oversamplerGroupDelayAt (96000.0, hz));
        // Each exp-mapped one-pole low-pass of the circuit runs half an oversampled period (1/8 host sample)
        // ahead of its analog model, which the separation counts with the oversampler: allow for four.
        EXPECT_NEAR (oversamplerDelay, expected, 0.5) << hz << " Hz";
        // What the host compensates is never less than the delay.
        EXPECT_LE (oversamplerDelay, 5.0) << hz << " Hz";
        EXPECT_EQ ((int) std::ceil (expected), 5) << hz << " Hz";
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
    const int tail = (int) rate / 2;
    const double level = rms (buffer.getReadPointer (0), tail, buffer.getNumSamples() - tail);
    const double expected = rms (reference.getReadPointer (0), tail, reference.getNumSamples() - tail);
    EXPECT_GT (expected, 1.0e-3);
    EXPECT_NEAR (toDb (level), toDb (expected), 0.1);
}
