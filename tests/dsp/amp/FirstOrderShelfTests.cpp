/*
 * Checks a first-order low shelf at the points where its gain is known: the low gain at DC, the
 * analog value at the corner and 1 at Nyquist. Further tests cover the decay to exact zero and
 * setup without a sample rate.
 */
#include <gtest/gtest.h>

#include "dsp/amp/FirstOrderShelf.h"
#include "dsp/SineGain.h"

#include <cmath>

using tamborn64::FirstOrderShelf;

namespace
{
constexpr double fs = 176400.0;
}

TEST (FirstOrderShelfTests, GainAtDcCornerAndNyquist)
{
    // The analog shelf (s/w + g)/(s/w + 1) has |H| = sqrt((1 + g^2)/2) at its corner; with a prewarped
    // bilinear transform the discrete one matches it exactly there.
    struct Case { double cornerHz, lowGain; };
    // For a low gain of 0.5 the corner gain is sqrt(1.25 / 2) = 0.791.
    const Case cases[] = { { 87.0, 0.5 }, { 268.0, 0.58 }, { 1000.0, 2.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.cornerHz << " Hz, gain " << c.lowGain);
        FirstOrderShelf shelf;
        shelf.setup (c.cornerHz, c.lowGain, fs);

        float y = 0.0f;
        for (int i = 0; i < (int) fs; ++i)
            y = shelf.process (1.0f);
        EXPECT_NEAR (y / c.lowGain, 1.0, 1e-4); // coefficients are stored in single precision

        // Clears the state charged by the constant input, so it cannot leak into the sine
        // measurement.
        shelf.reset();
        const double atCorner = testhelpers::sineGain ([&shelf] (float x) { return shelf.process (x); }, fs, c.cornerHz, 0.3);
        EXPECT_NEAR (atCorner, std::sqrt ((1.0 + c.lowGain * c.lowGain) / 2.0), 1e-4);

        shelf.reset();
        float nyquist = 0.0f;
        // Alternating signs are a sine at half the sample rate; the last sample is negative, hence
        // the abs below.
        for (int i = 0; i < 20000; ++i)
            nyquist = shelf.process ((i % 2) ? -1.0f : 1.0f);
        EXPECT_NEAR (std::abs (nyquist), 1.0, 1e-5);
    }
}

TEST (FirstOrderShelfTests, TinyStatesAreFlushedToZero)
{
    FirstOrderShelf shelf;
    shelf.setup (87.0, 0.5, fs);
    shelf.process (1.0f);
    float y = 1.0f;
    // The count bounds the loop, so a state that never reaches zero fails the test instead of
    // hanging it.
    for (int i = 0; i < 2000000 && y != 0.0f; ++i)
        y = shelf.process (0.0f);
    EXPECT_EQ (y, 0.0f);
    EXPECT_EQ (shelf.process (1.0e-21f), 0.0f);
}

TEST (FirstOrderShelfTests, NoRatePassesTheSignalUnchanged)
{
    FirstOrderShelf shelf;
    shelf.setup (87.0, 0.5, 0.0);
    EXPECT_EQ (shelf.process (0.25f), 0.25f);
    EXPECT_EQ (shelf.process (-0.5f), -0.5f);
}
