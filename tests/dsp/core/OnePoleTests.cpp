#include <gtest/gtest.h>

#include "dsp/core/OnePole.h"
#include "dsp/SineGain.h"

#include <cmath>

using namespace tamborn64;

TEST (OnePoleTests, CutoffIsClampedToTenHertzAndFortyFivePercentOfTheRate)
{
    const double twoPi = 2.0 * 3.14159265358979323846;
    struct Case { double rate; float requested; double used; };
    const Case cases[] = { { 48000.0, 5.0f, 10.0 }, { 48000.0, 30000.0f, 21600.0 }, { 44100.0, 30000.0f, 19845.0 }, { 48000.0, 1000.0f, 1000.0 } };
    for (const auto& c : cases)
    {
        OnePoleLowPass lp;
        lp.prepare (c.rate, c.requested);
        EXPECT_NEAR (lp.coefficient, std::exp (-twoPi * c.used / c.rate), 1.0e-6) << c.requested;
        OnePoleHighPass hp;
        hp.prepare (c.rate, c.requested);
        const double rc = 1.0 / (twoPi * c.used);
        EXPECT_NEAR (hp.coefficient, rc / (1.0 / c.rate + rc), 1.0e-6) << c.requested;
    }
}

TEST (OnePoleTests, ZeroRateClearsStateAndKeepsTheCoefficient)
{
    OnePoleLowPass lp;
    lp.prepare (48000.0, 1000.0f);
    const float c = lp.coefficient;
    lp.processSample (1.0f);
    lp.prepare (0.0, 5000.0f);
    EXPECT_EQ (lp.coefficient, c);
    EXPECT_EQ (lp.state, 0.0f);
}

TEST (OnePoleTests, SetCutoffContinuesFromTheOldState)
{
    OnePoleLowPass lp;
    lp.prepare (48000.0, 1000.0f);
    for (int i = 0; i < 100; ++i)
        lp.processSample (1.0f);
    const float before = lp.state;
    lp.setCutoff (200.0f);
    const float next = lp.processSample (1.0f);
    EXPECT_NEAR (next, (1.0f - lp.coefficient) + lp.coefficient * before, 1.0e-7f);
    EXPECT_GT (next, before);
}

TEST (OnePoleTests, HighPassBlocksDcAndPassesASteadyStep)
{
    OnePoleHighPass hp;
    hp.prepare (48000.0, 20.0f);
    float y = 0.0f;
    y = hp.processSample (1.0f);
    EXPECT_NEAR (y, hp.coefficient, 1.0e-7f); // first output of a unit step is a
    for (int i = 0; i < 48000; ++i)
        y = hp.processSample (1.0f);
    EXPECT_LT (std::abs (y), 1.0e-4f);
}

TEST (OnePoleTests, ModulatedDelayKeepsAtLeastOneSampleAndEightOfHeadroom)
{
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line;
    const juce::dsp::ProcessSpec spec { 48000.0, 64, 2 };
    struct Case { int requested; int maxDelay; float delay; };
    const Case cases[] = { { 0, 8, 1.0f }, { -8, 1, 1.0f }, { -20, 1, 1.0f }, { 100, 108, 100.0f } };
    for (const auto& c : cases)
    {
        prepareModulatedDelay (line, spec, c.requested);
        // Debian's JUCE never sizes a line below four slots, so it reports at least 3.
        EXPECT_EQ (line.getMaximumDelayInSamples(), std::max (c.maxDelay, 3)) << c.requested;
        EXPECT_EQ (line.getDelay(), c.delay) << c.requested;
    }

    // Read before write: a delay of 3 returns what was pushed three periods earlier.
    prepareModulatedDelay (line, spec, 3);
    std::vector<float> out;
    for (int i = 0; i < 6; ++i)
    {
        out.push_back (line.popSample (0));
        line.pushSample (0, i == 0 ? 1.0f : 0.0f);
    }
    EXPECT_EQ (out, (std::vector<float> { 0, 0, 0, 1, 0, 0 }));
}

TEST (OnePoleTests, NanCutoffReadsAsTheTenHertzFloor)
{
    EXPECT_EQ (clampOnePoleCutoff (48000.0, std::nanf ("")), 10.0f);
    OnePoleLowPass lp;
    lp.prepare (48000.0, std::nanf (""));
    EXPECT_NEAR (lp.coefficient, std::exp (-2.0 * testhelpers::pi * 10.0 / 48000.0), 1.0e-6);
    EXPECT_TRUE (std::isfinite (lp.processSample (1.0f)));
}

TEST (OnePoleTests, RenderedResponsesFollowTheirDifferenceEquations)
{
    const double fs = 176400.0;
    for (const double hz : { 100.0, 1800.0, 16000.0 })
    {
        const auto z1 = testhelpers::unitDelay (fs, hz);

        OnePoleLowPass lp;
        lp.prepare (fs, 1800.0f);
        const double c = lp.coefficient;
        const double lpExpected = std::abs ((1.0 - c) / (1.0 - c * z1));
        EXPECT_NEAR (testhelpers::toDb (testhelpers::sineGain ([&lp] (float x) { return lp.processSample (x); }, fs, hz, 0.05)),
                     testhelpers::toDb (lpExpected), 0.01) << hz;

        OnePoleHighPass hp;
        hp.prepare (fs, 1800.0f);
        const double a = hp.coefficient;
        const double hpExpected = std::abs (a * (1.0 - z1) / (1.0 - a * z1));
        EXPECT_NEAR (testhelpers::toDb (testhelpers::sineGain ([&hp] (float x) { return hp.processSample (x); }, fs, hz, 0.05)),
                     testhelpers::toDb (hpExpected), 0.01) << hz;
    }
}
