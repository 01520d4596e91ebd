#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/pedals/Flanger.h"

#include <cmath>
#include <vector>

using namespace tamborn64;

namespace
{
constexpr double rate48k = 48000.0;

Flanger makeFlanger (double sampleRate, float rateHz, float depth, float feedback, float mix, float manualMs)
{
    Flanger flanger;
    flanger.prepare ({ sampleRate, 512, 2 });
    flanger.setParameters (rateHz, depth, feedback, mix, manualMs);
    return flanger;
}

void render (Flanger& flanger, juce::AudioBuffer<float>& buffer, int blockSize)
{
    testhelpers::renderInBlocks (buffer, blockSize, [&] (juce::dsp::AudioBlock<float>& block)
    {
        flanger.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
}

// The 15 kHz one-pole of the feedback path at 48 kHz.
const double damp48k = 1.0 - std::exp (-2.0 * testhelpers::pi * 15000.0 / rate48k);
} // namespace

TEST (FlangerTests, TwoMillisecondManualDelayIsANinetySixSampleEcho)
{
    auto flanger = makeFlanger (rate48k, 1.0f, 0.0f, 0.0f, 0.5f, 2.0f);
    auto buffer = testhelpers::makeImpulse (2, 2000);
    render (flanger, buffer, 64);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), (i == 0 || i == 96) ? 0.5f : 0.0f) << "channel " << ch << " sample " << i;
}

TEST (FlangerTests, FeedbackReturnsThroughTheFifteenKilohertzDamping)
{
    // The impulse re-enters the line at sample 96 through the damping one-pole (state damp, then
    // damp (1 - damp), ...), times the feedback 0.5, and is heard 96 samples later at mix 0.5.
    auto flanger = makeFlanger (rate48k, 1.0f, 0.0f, 0.5f, 0.5f, 2.0f);
    auto buffer = testhelpers::makeImpulse (1, 400);
    render (flanger, buffer, 100);
    const auto* out = buffer.getReadPointer (0);

    EXPECT_FLOAT_EQ (out[0], 0.5f);
    EXPECT_FLOAT_EQ (out[96], 0.5f);
    for (int i = 97; i < 192; ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
    EXPECT_NEAR (out[192], 0.25 * damp48k, 1.0e-6);                      // 0.214908
    EXPECT_NEAR (out[193], 0.25 * damp48k * (1.0 - damp48k), 1.0e-6);    // 0.030166
    EXPECT_NEAR (out[194], 0.25 * damp48k * std::pow (1.0 - damp48k, 2), 1.0e-6);
}

TEST (FlangerTests, NegativeFeedbackSwapsCombPeaksAndNotches)
{
    // With a fixed 2 ms delay the comb has peaks at multiples of 500 Hz for positive feedback and
    // notches there for negative feedback (and the other way round half-way between).
    auto gainAt = [] (float feedback, double hz)
    {
        auto flanger = makeFlanger (rate48k, 1.0f, 0.0f, feedback, 0.5f, 2.0f);
        auto buffer = testhelpers::makeSine (1, 48000, rate48k, hz, 0.1f);
        render (flanger, buffer, 256);
        return testhelpers::goertzelMagnitude (buffer.getReadPointer (0), 24000, 24000, rate48k, hz) / 0.1;
    };
    EXPECT_GT (gainAt (0.9f, 1000.0), 3.0 * gainAt (0.9f, 1250.0));
    EXPECT_GT (gainAt (-0.9f, 1250.0), 3.0 * gainAt (-0.9f, 1000.0));
}

TEST (FlangerTests, SweptDelayMatchesADoublePrecisionModel)
{
    struct Case { double rate; float rateHz, depth, feedback, manualMs; };
    const Case cases[] = {
        { rate48k, 2.5f, 1.0f, -0.9f, 12.8f },   // held at 12.8 ms for half a cycle, down to 6.4 ms
        { 44100.0, 0.7f, 0.6f, 0.7f, 3.0f },     // dips below 0.2 ms and is held there
        { 96000.0, 7.0f, 0.3f, 0.4f, 5.0f },
    };
    for (const auto c : cases)
    {
        auto flanger = makeFlanger (c.rate, c.rateHz, c.depth, c.feedback, 0.5f, c.manualMs);
        const int length = (int) c.rate;
        juce::AudioBuffer<float> buffer (2, length);
        juce::Random random (3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, (float) (0.3 * std::sin (2.0 * testhelpers::pi * (300.0 + 200.0 * ch) * i / c.rate)
                                                  + 0.2 * (random.nextFloat() - 0.5)));
        const auto input = buffer;
        render (flanger, buffer, 128);

        // Model: a delay line addressed by age, linear interpolation between neighbouring ages.
        const double damp = 1.0 - std::exp (-2.0 * testhelpers::pi * 15000.0 / c.rate);
        const int size = (int) std::ceil (c.rate * 13.8 / 1000.0) + 5;
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            std::vector<double> written;
            double state = 0.0, phase = 0.0;
            for (int i = 0; i < length; ++i)
            {
                const double ms = juce::jlimit (0.2, 12.8, c.manualMs + 6.4 * c.depth * std::sin (2.0 * testhelpers::pi * phase));
                const double d = juce::jlimit (1.0, (double) size - 5.0, ms * c.rate / 1000.0);
                const double ageLow = std::floor (d), frac = d - ageLow;
                auto at = [&] (int age) { const int k = i - age; return k >= 0 ? written[(size_t) k] : 0.0; };
                const double w = at ((int) ageLow) * (1.0 - frac) + at ((int) ageLow + 1) * frac;
                state += (w - state) * damp;
                const double x = input.getSample (ch, i);
                written.push_back (x + c.feedback * state);
                worst = std::max (worst, std::abs (0.5 * x + 0.5 * w - buffer.getSample (ch, i)));
                phase += c.rateHz / c.rate;
                if (phase >= 1.0)
                    phase -= 1.0;
            }
        }
        EXPECT_LT (worst, 2.0e-3) << c.rate;
    }
}

TEST (FlangerTests, OffLeavesTheBlockUntouchedAndFreezesTheLine)
{
    auto flanger = makeFlanger (rate48k, 1.0f, 0.0f, 0.0f, 0.5f, 2.0f);
    auto buffer = testhelpers::makeImpulse (1, 50);
    render (flanger, buffer, 50); // the impulse is now 50 samples into the 96-sample line

    flanger.setEnabled (false);
    auto noise = testhelpers::makeSine (1, 1000, rate48k, 777.0, 0.4f);
    const auto noiseIn = noise;
    render (flanger, noise, 100);
    for (int i = 0; i < noise.getNumSamples(); ++i)
        ASSERT_EQ (noise.getSample (0, i), noiseIn.getSample (0, i)) << i;

    // Back on: the line resumes where it stopped, so the old impulse is heard 46 samples later.
    flanger.setEnabled (true);
    juce::AudioBuffer<float> silence (1, 100);
    silence.clear();
    render (flanger, silence, 100);
    EXPECT_EQ (testhelpers::firstAbove (silence.getReadPointer (0), 100), 46);
    EXPECT_EQ (silence.getSample (0, 46), 0.5f);
}

TEST (FlangerTests, MixZeroIsDryWhileTheLineKeepsFilling)
{
    auto flanger = makeFlanger (rate48k, 1.0f, 0.0f, 0.0f, 0.0f, 2.0f);
    auto buffer = testhelpers::makeImpulse (1, 60);
    render (flanger, buffer, 60);
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (testhelpers::peak (buffer.getReadPointer (0), 1, 59), 0.0);

    flanger.setParameters (1.0f, 0.0f, 0.0f, 0.5f, 2.0f);
    juce::AudioBuffer<float> silence (1, 100);
    silence.clear();
    render (flanger, silence, 100);
    EXPECT_EQ (silence.getSample (0, 36), 0.5f); // sample 96 of the impulse's life
}

TEST (FlangerTests, BufferHoldsThirteenPointEightMillisecondsPlusFive)
{
    struct Case { double rate; int length; };
    for (const auto c : { Case { 44100.0, 614 }, Case { 48000.0, 668 }, Case { 96000.0, 1330 }, Case { 0.0, 614 } })
    {
        Flanger flanger;
        flanger.prepare ({ c.rate, 64, 2 });
        EXPECT_EQ (flanger.getBufferLength(), c.length) << c.rate;
    }
}

TEST (FlangerTests, UnpreparedFlangerDoesNothing)
{
    Flanger flanger;
    auto buffer = testhelpers::makeImpulse (2, 64);
    render (flanger, buffer, 64);
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (testhelpers::peak (buffer.getReadPointer (1), 1, 63), 0.0);
}

TEST (FlangerTests, DelayJustAboveAWholeSampleReadsTheLineWithoutASpike)
{
    // 2 ms plus one float step at 48 kHz is 96.0000153 samples. When the write position is 96 the
    // read position lies a hair below the buffer length and rounds onto it: the interpolation must
    // still read the neighbours of age 96 and 97, not extrapolate across the whole line.
    const float manualMs = std::nextafter (2.0f, 3.0f);
    auto flanger = makeFlanger (rate48k, 1.0f, 0.0f, 0.0f, 0.5f, manualMs);
    const int length = 4000;
    auto buffer = testhelpers::makeSine (1, length, rate48k, 1000.0, 0.5f);
    const auto input = buffer;
    render (flanger, buffer, 256);

    const double d = (double) manualMs * rate48k / 1000.0;
    const int ageLow = (int) std::floor (d);
    const double frac = d - ageLow;
    double worst = 0.0;
    for (int i = 0; i < length; ++i)
    {
        auto at = [&] (int age) { return i - age >= 0 ? (double) input.getSample (0, i - age) : 0.0; };
        const double expected = 0.5 * input.getSample (0, i) + 0.5 * (at (ageLow) * (1.0 - frac) + at (ageLow + 1) * frac);
        worst = std::max (worst, std::abs (expected - buffer.getSample (0, i)));
    }
    EXPECT_LT (worst, 1.0e-4);
}
