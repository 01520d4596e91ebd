/*
 * Checks the RC low-pass and high-pass at 176.4 kHz by comparing the gain measured on a rendered
 * sine with the magnitude of the discrete transfer function, built from the coefficient that the
 * filter itself reports. A separate test pins that coefficient against the closed formula, because
 * an error in it would shift the measured and the expected gain alike and go unnoticed in the
 * response test.
 */
#include <gtest/gtest.h>

#include "dsp/amp/RcOnePole.h"
#include "dsp/SineGain.h"

#include <cmath>

using namespace tamborn64;

namespace
{
constexpr double fs = 176400.0;
}

TEST (RcOnePoleTests, CoefficientIsRcOverRcPlusThePeriod)
{
    struct Case { float rate, rc; double expected; };
    const Case cases[] = {
        { (float) fs, 1.0f / (2.0f * 3.14159265f * 320.0f), (1.0 / (2 * testhelpers::pi * 320)) / (1.0 / (2 * testhelpers::pi * 320) + 1.0 / fs) },
        { (float) fs, 0.013262912f, 0.013262912 / (0.013262912 + 1.0 / fs) },
        { 0.0f, 0.013262912f, 0.013262912 / (0.013262912 + 1.0) },   // rate read as at least 1
        { -5.0f, 0.013262912f, 0.013262912 / (0.013262912 + 1.0) },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (rcOnePoleCoefficient (c.rate, c.rc), c.expected, 1e-6) << c.rate;
    // An RC of 0.013262912 s puts the corner at 12 Hz, so the 5, 12 and 100 Hz points of the
    // high-pass test lie below, on and above it.
    EXPECT_NEAR (1.0 / (2.0 * testhelpers::pi * 0.013262912), 12.0, 1e-6);
    EXPECT_NEAR (rcForCutoff (320.0f), 1.0 / (2.0 * testhelpers::pi * 320.0), 1e-9);
}

TEST (RcOnePoleTests, BassCutAndOutputHighPassResponses)
{
    for (const double hz : { 50.0, 320.0, 3000.0 })
    {
        // A new filter per frequency keeps one sine's leftover state out of the next measurement.
        RcLowPass lowPass;
        lowPass.setup ((float) fs, rcForCutoff (320.0f));
        const double a = lowPass.coefficient;
        const auto expected = std::abs ((1.0 - a) / (1.0 - a * testhelpers::unitDelay (fs, hz)));
        const double measured = testhelpers::sineGain ([&lowPass] (float x) { return lowPass.process (x); }, fs, hz, 0.1);
        EXPECT_NEAR (testhelpers::toDb (measured), testhelpers::toDb (expected), 0.01) << "low-pass " << hz;
    }
    for (const double hz : { 5.0, 12.0, 100.0 })
    {
        RcHighPass highPass;
        highPass.setup ((float) fs, 0.013262912f);
        const double a = highPass.coefficient;
        const auto z1 = testhelpers::unitDelay (fs, hz);
        // The factor 1 - z1 gives zero gain at DC, where the low-pass has (1 - a) / (1 - a) = 1.
        const auto expected = std::abs (a * (1.0 - z1) / (1.0 - a * z1));
        const double measured = testhelpers::sineGain ([&highPass] (float x) { return highPass.process (x); }, fs, hz, 1.0);
        EXPECT_NEAR (testhelpers::toDb (measured), testhelpers::toDb (expected), 0.01) << "high-pass " << hz;
    }
    // the 320 Hz low-pass is close to 3 dB down at its corner
    RcLowPass lp;
    lp.setup ((float) fs, rcForCutoff (320.0f));
    EXPECT_NEAR (testhelpers::toDb (testhelpers::sineGain ([&lp] (float x) { return lp.process (x); }, fs, 320.0, 0.1)), -3.01, 0.05);
}
