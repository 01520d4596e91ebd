/*
 * Checks a one-pole low-pass, a one-pole high-pass and a modulated delay line against closed-form
 * values. Expected coefficients are recomputed in double precision, and rendered sine gains are
 * compared in decibels with the magnitude of each filter's transfer function. The state tests read
 * the filters' fields directly, so they first prepare with a real rate and run samples, which
 * gives them a coefficient to keep and a state to clear or carry on.
 */
#include <gtest/gtest.h>

#include "dsp/OnePole.h"
#include "SineGain.h"

#include <cmath>

using namespace tamborn64;

TEST (OnePoleTests, CutoffIsClampedBetween10HzAnd0point45OfTheRate)
{
    struct Case { double rate; float requested; double used; };
    // The ceiling scales with the rate: 30000 Hz becomes 21600 Hz at 48000 but 19845 Hz at 44100.
    // Negative and NaN requests land on the 10 Hz floor.
    const Case cases[] = {
        { 48000.0, 5.0f, 10.0 }, { 48000.0, 30000.0f, 21600.0 }, { 44100.0, 30000.0f, 19845.0 },
        { 48000.0, 1000.0f, 1000.0 }, { 48000.0, -3.0f, 10.0 }, { 48000.0, std::nanf (""), 10.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.requested << " Hz at " << c.rate);
        EXPECT_NEAR (clampOnePoleCutoff (c.rate, c.requested), c.used, 1e-3);
        EXPECT_NEAR (onePoleLowPassCoefficient (c.rate, c.requested), std::exp (-2.0 * testhelpers::pi * c.used / c.rate), 1e-6);
        const double rc = 1.0 / (2.0 * testhelpers::pi * c.used);
        EXPECT_NEAR (onePoleHighPassCoefficient (c.rate, c.requested), rc / (1.0 / c.rate + rc), 1e-6);
    }
}

TEST (OnePoleTests, RenderedResponsesFollowTheirDifferenceEquations)
{
    const double fs = 176400.0;
    for (const double hz : { 100.0, 1800.0, 16000.0 })
    {
        OnePoleLowPass lp;
        lp.prepare (fs, 1800.0f);
        // Reading the coefficient back from the filter limits this test to the recursion; the
        // mapping from cutoff to coefficient is checked above.
        const double c = lp.coefficient;
        const auto z1 = testhelpers::unitDelay (fs, hz);
        const double lpExpected = std::abs ((1.0 - c) / (1.0 - c * z1));
        EXPECT_NEAR (testhelpers::toDb (testhelpers::sineGain ([&lp] (float x) { return lp.processSample (x); }, fs, hz, 0.05)),
                     testhelpers::toDb (lpExpected), 0.01);

        OnePoleHighPass hp;
        hp.prepare (fs, 1800.0f);
        const double a = hp.coefficient;
        const double hpExpected = std::abs (a * (1.0 - z1) / (1.0 - a * z1));
        EXPECT_NEAR (testhelpers::toDb (testhelpers::sineGain ([&hp] (float x) { return hp.processSample (x); }, fs, hz, 0.05)),
                     testhelpers::toDb (hpExpected), 0.01);
    }
}

TEST (OnePoleTests, PrepareWithoutARateClearsTheStateAndKeepsTheCoefficient)
{
    OnePoleLowPass lp;
    lp.prepare (48000.0, 1000.0f);
    const float coefficient = lp.coefficient;
    lp.processSample (1.0f);
    // The new cutoff differs on purpose: a coefficient recomputed despite the zero rate would no
    // longer equal the 1000 Hz one.
    lp.prepare (0.0, 5000.0f);
    EXPECT_EQ (lp.coefficient, coefficient);
    EXPECT_EQ (lp.state, 0.0f);

    OnePoleHighPass hp;
    hp.prepare (48000.0, 1000.0f);
    const float hpCoefficient = hp.coefficient;
    hp.processSample (1.0f);
    hp.prepare (-1.0, 5000.0f);
    EXPECT_EQ (hp.coefficient, hpCoefficient);
    EXPECT_EQ (hp.previousInput, 0.0f);
    EXPECT_EQ (hp.previousOutput, 0.0f);
}

TEST (OnePoleTests, SetCutoffContinuesFromTheOldState)
{
    OnePoleLowPass lp;
    lp.prepare (48000.0, 1000.0f);
    // A long unit step brings the state close to 1. Had setCutoff cleared it, the next output
    // would be just 1 - c, about 0.026 at 200 Hz.
    for (int i = 0; i < 1000; ++i)
        lp.processSample (1.0f);
    const float before = lp.state;
    lp.setCutoff (200.0f);
    const float c = lp.coefficient;
    EXPECT_FLOAT_EQ (lp.processSample (1.0f), (1.0f - c) * 1.0f + c * before);
    EXPECT_GT (lp.state, 0.99f);
}

TEST (OnePoleTests, ModulatedDelayNeverGoesBelowOneSample)
{
    struct Case { int requested, maximum, delay; };
    const Case cases[] = { { 0, 8, 1 }, { -8, 1, 1 }, { -20, 1, 1 }, { 5, 13, 5 } };
    const juce::dsp::ProcessSpec spec { 48000.0, 64, 2 };
    for (const auto& c : cases)
    {
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line;
        prepareModulatedDelay (line, spec, c.requested);
        // JUCE's line never holds fewer than 4 samples, so it reports at least 3 however little is asked
        EXPECT_EQ (line.getMaximumDelayInSamples(), std::max (c.maximum, 3)) << c.requested;
        EXPECT_EQ (line.getDelay(), (float) c.delay) << c.requested;

        // read before write: the impulse comes back after exactly the delay
        int arrival = -1;
        // For a delay of 1, the impulse pushed at i = 0 is popped at i = 1. If nothing arrives in
        // 20 samples, arrival stays -1, which matches no case.
        for (int i = 0; i < 20 && arrival < 0; ++i)
        {
            const float y = line.popSample (0);
            if (y != 0.0f)
                arrival = i;
            line.pushSample (0, i == 0 ? 1.0f : 0.0f);
        }
        EXPECT_EQ (arrival, c.delay) << c.requested;
    }
}
