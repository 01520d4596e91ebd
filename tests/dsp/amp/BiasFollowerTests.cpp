/*
 * Drives a bias follower and its DC remover with constant levels and sines at 176.4 kHz and
 * compares the results with closed-form exponentials. Level tests take the last value returned by
 * follow after a counted number of samples, so elapsed time is simply samples over rate. The
 * release is set before prepare, and a later test shows that prepare keeps it while deriving new
 * coefficients.
 */
#include <gtest/gtest.h>

#include "dsp/amp/BiasFollower.h"
#include "dsp/SineGain.h"

#include <cmath>

using tamborn64::BiasFollower;

namespace
{
constexpr double fs = 176400.0;

BiasFollower preparedFollower (double releaseSeconds = 0.08)
{
    BiasFollower follower;
    follower.setReleaseSeconds (releaseSeconds);
    follower.prepare (fs);
    return follower;
}
} // namespace

TEST (BiasFollowerTests, ConstantOneSettlesAt0point1125WithA1msAttack)
{
    // target = min(max(1.0 - 0.55, 0) x 0.25, 0.35) = 0.1125
    auto follower = preparedFollower();
    const int oneMs = (int) std::round (0.001 * fs);
    double bias = 0.0;
    for (int i = 0; i < oneMs; ++i)
        bias = follower.follow (1.0);
    EXPECT_NEAR (bias, 0.1125 * (1.0 - std::exp (-1.0)), 1e-4); // one time constant

    // Twenty more attack time constants leave an error of 0.1125 x exp(-21), about 8.5e-11, well
    // inside the tolerance.
    for (int i = 0; i < 20 * oneMs; ++i)
        bias = follower.follow (1.0);
    EXPECT_NEAR (bias, 0.1125, 1e-9);
}

TEST (BiasFollowerTests, TargetFollowsTheDriveAboveThresholdUpToTheCeiling)
{
    struct Case { double u, target; };
    // Below 0.55 the target stays at 0. For 0.75 it is 0.2 x 0.25 = 0.05, and the ceiling is met
    // at 0.55 + 0.35 / 0.25 = 1.95.
    const Case cases[] = {
        { -2.0, 0.0 }, { 0.0, 0.0 }, { 0.55, 0.0 }, { 0.75, 0.05 }, { 1.0, 0.1125 },
        { 1.95, 0.35 }, { 2.0, 0.35 }, { 10.0, 0.35 },
    };
    for (const auto& c : cases)
    {
        auto follower = preparedFollower();
        double bias = 0.0;
        // The cast binds before the division: 17640 samples, or 100 attack time constants.
        for (int i = 0; i < (int) fs / 10; ++i)
            bias = follower.follow (c.u);
        EXPECT_NEAR (bias, c.target, 1e-9) << "u " << c.u;
    }
}

TEST (BiasFollowerTests, RecoversWithTheReleaseTime)
{
    struct Case { double releaseSeconds, expectedSeconds; };
    // Zero, negative and NaN releases must read back as the 1 ms floor.
    const Case cases[] = { { 0.022, 0.022 }, { 0.047, 0.047 }, { 0.08, 0.08 }, { 0.0, 0.001 }, { -1.0, 0.001 }, { std::nan (""), 0.001 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "release " << c.releaseSeconds);
        auto follower = preparedFollower (c.releaseSeconds);
        EXPECT_EQ (follower.getReleaseSeconds(), c.expectedSeconds);
        for (int i = 0; i < (int) fs / 20; ++i)
            follower.follow (1.0);
        // The wait scales with the release, so the same ratio, exp(-1) = 0.368, holds in each
        // case.
        const int n = (int) std::round (c.expectedSeconds * fs);
        double bias = 0.0;
        for (int i = 0; i < n; ++i)
            bias = follower.follow (0.0);
        EXPECT_NEAR (bias / 0.1125, std::exp (-1.0), 2e-3);
    }
}

TEST (BiasFollowerTests, PrepareKeepsTheReleaseAndRecomputesItForTheRate)
{
    BiasFollower follower;
    follower.prepare (fs);
    EXPECT_EQ (follower.getReleaseSeconds(), 0.08); // the initial release
    follower.setReleaseSeconds (0.047);
    // A rate different from the first prepare, so coefficients left over from 176.4 kHz would fail
    // below.
    follower.prepare (4.0 * 48000.0);
    EXPECT_EQ (follower.getReleaseSeconds(), 0.047);
    EXPECT_NEAR (follower.getReleaseCoeff(), 1.0 - std::exp (-1.0 / (0.047 * 192000.0)), 1e-15);
    EXPECT_NEAR (follower.getAttackCoeff(), 1.0 - std::exp (-1.0 / (0.001 * 192000.0)), 1e-15);
    EXPECT_NEAR (follower.getDcCoeff(), 1.0 - std::exp (-2.0 * testhelpers::pi * 5.0 / 192000.0), 1e-15);
    EXPECT_EQ (follower.getBias(), 0.0);
}

TEST (BiasFollowerTests, DcRemoverIsA5HzHighPass)
{
    auto follower = preparedFollower();
    double out = 0.0;
    // One second is about 31 time constants at 5 Hz, which leaves some 7e-15 of the 0.3 offset.
    for (int i = 0; i < (int) fs; ++i)
        out = follower.removeDc (0.3);
    EXPECT_NEAR (out, 0.0, 1e-12);

    // t - lowpass(t): H = 1 - k / (1 - (1 - k) z^-1), k = 1 - exp(-2 pi 5 / fs)
    const double k = 1.0 - std::exp (-2.0 * testhelpers::pi * 5.0 / fs);
    for (const double hz : { 2.0, 5.0, 50.0, 1000.0 })
    {
        // A fresh follower for each frequency, so no low-pass state carries over from the previous
        // sine.
        auto f = preparedFollower();
        const double measured = testhelpers::sineGain ([&f] (float x) { return (float) f.removeDc (x); }, fs, hz, 1.0);
        const auto expected = std::abs (1.0 - k / (1.0 - (1.0 - k) * testhelpers::unitDelay (fs, hz)));
        EXPECT_NEAR (testhelpers::toDb (measured), testhelpers::toDb (expected), 0.01) << hz << " Hz";
    }
}
