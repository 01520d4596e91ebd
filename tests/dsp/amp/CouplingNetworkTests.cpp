/*
 * Compares a coupling stage that blends between a thin and a fat setting with RC models built from
 * its time constants. Sine gains are measured at either end of the blend, then the blend itself is
 * timed while it moves. The blend target is set before prepare for the response tests, and changed
 * afterwards to start a glide.
 */
#include <gtest/gtest.h>

#include "dsp/amp/CouplingNetwork.h"
#include "dsp/SineGain.h"

#include <cmath>

using tamborn64::CouplingNetwork;

namespace
{
constexpr double fs = 176400.0;

CouplingNetwork preparedNetwork (bool fat)
{
    CouplingNetwork network;
    network.setBlendTarget (fat ? 1.0f : 0.0f);
    network.prepare ((float) fs);
    return network;
}

// RC high-pass y = a (x + y1 - x1): H = a (1 - z^-1) / (1 - a z^-1)
std::complex<double> rcHighPass (double rcSeconds, double hz)
{
    // The backward-difference coefficient RC / (RC + T). For the thin 22.7 ms and T = 5.67 us it
    // is about 0.99975.
    const double a = rcSeconds / (rcSeconds + 1.0 / fs);
    const auto z1 = testhelpers::unitDelay (fs, hz);
    return a * (1.0 - z1) / (1.0 - a * z1);
}
} // namespace

TEST (CouplingNetworkTests, ThinAndFatResponsesFollowTheirRcCouplings)
{
    // 0.075 is 1.5 dB / 20, so the lift is 0.1885 of the low-passed signal.
    const double lift = std::pow (10.0, 0.075) - 1.0;
    const double k = std::exp (-2.0 * testhelpers::pi * 250.0 / fs);
    struct Case { bool fat; double hz; };
    const Case cases[] = {
        { false, 3.0 }, { false, 7.0 }, { false, 40.0 }, { false, 1000.0 },
        { true, 3.28 }, { true, 20.0 }, { true, 250.0 }, { true, 5000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.fat ? "fat" : "thin") << " at " << c.hz << " Hz");
        auto network = preparedNetwork (c.fat);
        std::complex<double> expected;
        if (c.fat)
        {
            const auto fat = rcHighPass (0.048577648, c.hz);
            // The lifted low-pass is added on top of the high-passed signal: bass approaches a
            // gain of 1.1885, while well above 250 Hz the addition fades.
            expected = fat * (1.0 + lift * (1.0 - k) / (1.0 - k * testhelpers::unitDelay (fs, c.hz)));
        }
        else
            expected = rcHighPass (0.022738475, c.hz);
        const double measured = testhelpers::sineGain ([&network] (float x) { return network.process (x); }, fs, c.hz, 1.5);
        EXPECT_NEAR (testhelpers::toDb (measured), testhelpers::toDb (std::abs (expected)), 0.02);
    }
}

TEST (CouplingNetworkTests, FatLiftsTheLowEndBy1point5dB)
{
    auto thin = preparedNetwork (false);
    auto fat = preparedNetwork (true);
    const double thinGain = testhelpers::sineGain ([&thin] (float x) { return thin.process (x); }, fs, 60.0, 1.0);
    const double fatGain = testhelpers::sineGain ([&fat] (float x) { return fat.process (x); }, fs, 60.0, 1.0);
    // At 60 Hz the 250 Hz low-pass gives about 1.43 dB of lift, and the thin coupling loses some
    // 0.05 dB more than the fat one, so the difference is near 1.48 dB.
    EXPECT_NEAR (testhelpers::toDb (fatGain) - testhelpers::toDb (thinGain), 1.5, 0.1);
    EXPECT_NEAR (CouplingNetwork::lowBoostLift, std::pow (10.0, 0.075) - 1.0, 1.0e-7); // +1.5 dB exactly
    // corners: 7.0 Hz and 3.28 Hz
    EXPECT_NEAR (1.0 / (2.0 * testhelpers::pi * 0.022738475), 7.0, 1e-3);
    EXPECT_NEAR (1.0 / (2.0 * testhelpers::pi * 0.048577648), 3.2763, 1e-3);
}

TEST (CouplingNetworkTests, FatSwitchGlidesWithA20msTimeConstant)
{
    auto network = preparedNetwork (false);
    EXPECT_EQ (network.getBlend(), 0.0f);
    network.setBlendTarget (1.0f);
    const int n = (int) std::round (0.02 * fs);
    // Silence is enough here, because the blend advances with each processed sample whatever the
    // input.
    for (int i = 0; i < n; ++i)
        network.process (0.0f);
    EXPECT_NEAR (network.getBlend(), 1.0 - std::exp (-1.0), 1e-3);

    network.reset(); // snaps to the target
    EXPECT_EQ (network.getBlend(), 1.0f);
}
