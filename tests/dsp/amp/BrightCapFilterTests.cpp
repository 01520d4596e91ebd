/*
 * Checks a filter that adds a volume-dependent amount of its input's high-passed part back to the
 * input. The tests first pin the targets for amount and coefficient, then feed those targets into
 * a transfer function and compare it with measured sine gains. Static tests start from a filter
 * that reset has put on its targets; the glide test leaves out that last reset so that the values
 * have to travel.
 */
#include <gtest/gtest.h>

#include "dsp/amp/BrightCapFilter.h"
#include "dsp/SineGain.h"

#include <cmath>

using tamborn64::BrightCapFilter;

namespace
{
constexpr double fs = 176400.0;

// The sample rate goes in before prepare because the coefficient depends on it. The closing reset
// puts the smoothed values on their targets; without it, measurements would include the 20 ms
// glide.
BrightCapFilter settledFilter (int index, float volume)
{
    BrightCapFilter filter;
    filter.setSampleRate ((float) fs);
    filter.prepare (index, volume);
    filter.reset();
    return filter;
}

// The 2 pi factors cancel, leaving exp(-1 / (R C fs)). With 100 pF, R C is 47 us, or 8.29 samples,
// so the coefficient is about 0.886.
double cornerCoefficient (double farads)
{
    return std::exp (-2.0 * testhelpers::pi / (2.0 * testhelpers::pi * 470.0e3 * farads) / fs);
}
} // namespace

TEST (BrightCapFilterTests, BoostAmountAndCornerFollowSwitchAndVolume)
{
    const double boost3 = std::pow (10.0, 3.0 / 20.0) - 1.0; // 0.4125
    const double boost5 = std::pow (10.0, 5.0 / 20.0) - 1.0; // 0.7783
    struct Case { int index; float volume; double amount, coefficient; };
    // The amount is boost x (1 - volume / 2) x (1 - volume). At index 2 and volume 0.25 that is
    // 0.7783 x 0.875 x 0.75 = 0.511.
    const Case cases[] = {
        { 0, 0.0f, 0.0, 0.0 },
        { 1, 0.0f, boost3, cornerCoefficient (100e-12) },          // 3386 Hz
        { 1, 0.5f, boost3 * 0.375, cornerCoefficient (100e-12) },  // (1 - 0.25)(1 - 0.5)
        { 1, 1.0f, 0.0, cornerCoefficient (100e-12) },
        { 2, 0.0f, boost5, cornerCoefficient (220e-12) },          // 1539 Hz
        { 2, 0.25f, boost5 * 0.875 * 0.75, cornerCoefficient (220e-12) },
        { -4, 0.0f, 0.0, 0.0 },                                     // index clamped to 0
        { 9, 0.5f, boost5 * 0.375, cornerCoefficient (220e-12) },  // index clamped to 2
        { 1, -1.0f, boost3, cornerCoefficient (100e-12) },         // volume clamped to 0
        { 1, 3.0f, 0.0, cornerCoefficient (100e-12) },             // volume clamped to 1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "index " << c.index << " volume " << c.volume);
        auto filter = settledFilter (c.index, c.volume);
        EXPECT_NEAR (filter.getAmountTarget(), c.amount, 1e-6);
        EXPECT_NEAR (filter.getCoefficientTarget(), c.coefficient, 1e-6);
        // Exact equality, since reset must leave no remainder of the glide.
        EXPECT_EQ (filter.getAmount(), filter.getAmountTarget());
    }
    EXPECT_NEAR (1.0 / (2.0 * testhelpers::pi * 470.0e3 * 100e-12), 3386.3, 0.1);
    EXPECT_NEAR (1.0 / (2.0 * testhelpers::pi * 470.0e3 * 220e-12), 1539.2, 0.1);
}

TEST (BrightCapFilterTests, ResponseIsInputPlusAmountOfItsHighPassedPart)
{
    struct Case { int index; float volume; double hz; };
    const Case cases[] = {
        { 1, 0.0f, 100.0 }, { 1, 0.0f, 3386.0 }, { 1, 0.0f, 40000.0 },
        { 2, 0.0f, 1539.0 }, { 2, 0.0f, 30000.0 }, { 2, 0.5f, 8000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "index " << c.index << " volume " << c.volume << " at " << c.hz);
        auto filter = settledFilter (c.index, c.volume);
        const double a = filter.getAmountTarget();
        const double k = filter.getCoefficientTarget();
        // A one-pole low-pass with gain 1 at DC; subtracting it from 1 gives the high-passed part
        // that the amount scales.
        const auto lowPass = (1.0 - k) / (1.0 - k * testhelpers::unitDelay (fs, c.hz));
        const double expected = std::abs (1.0 + a * (1.0 - lowPass));
        const double measured = testhelpers::sineGain ([&filter] (float x) { return filter.process (x); }, fs, c.hz, 0.05);
        EXPECT_NEAR (testhelpers::toDb (measured), testhelpers::toDb (expected), 0.01);
    }
    // far above the corner at volume 0, index 1 lifts by close to its 3 dB
    auto filter = settledFilter (1, 0.0f);
    // At 60 kHz the low-pass still passes about 0.07 of the input, so the lift is nearer 2.84 dB
    // than 3, hence the wide tolerance.
    EXPECT_NEAR (testhelpers::toDb (testhelpers::sineGain ([&filter] (float x) { return filter.process (x); }, fs, 60000.0, 0.05)), 3.0, 0.3);
}

TEST (BrightCapFilterTests, OffOrFullVolumePassesTheSignalUnchanged)
{
    // Index 0 and volume 1 both bring the amount to 0, and the output must then equal the input
    // exactly, with no rounding from the filter path.
    for (const auto& [index, volume] : { std::pair<int, float> { 0, 0.0f }, { 1, 1.0f }, { 2, 1.0f } })
    {
        auto filter = settledFilter (index, volume);
        for (int i = 0; i < 1000; ++i)
        {
            const float x = (float) std::sin (0.37 * i);
            ASSERT_EQ (filter.process (x), x);
        }
    }
}

TEST (BrightCapFilterTests, AmountGlidesWithA20msTimeConstant)
{
    BrightCapFilter filter;
    filter.setSampleRate ((float) fs);
    filter.prepare (0, 1.0f);
    filter.reset();
    // No reset follows, so this moves the targets alone: amount and coefficient both start at 0
    // and glide up.
    filter.prepare (1, 0.0f);
    // 3528 samples, one time constant, after which 0.632 of the way is covered.
    const int n = (int) std::round (0.02 * fs);
    for (int i = 0; i < n; ++i)
        filter.process (0.0f);
    const double target = std::pow (10.0, 3.0 / 20.0) - 1.0;
    EXPECT_NEAR (filter.getAmount() / target, 1.0 - std::exp (-1.0), 1e-3);
    EXPECT_NEAR (filter.getCoefficient() / filter.getCoefficientTarget(), 1.0 - std::exp (-1.0), 1e-3);

    // the glide lands exactly on its target
    for (int i = 0; i < 100 * n; ++i)
        filter.process (0.0f);
    // Exact rather than near: a plain exponential glide in floating point can stall just short of
    // its target once its steps round away.
    EXPECT_EQ (filter.getAmount(), filter.getAmountTarget());
    EXPECT_EQ (filter.getCoefficient(), filter.getCoefficientTarget());
}
