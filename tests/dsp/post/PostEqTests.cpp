// Post EQ: cookbook responses measured on rendered sines, glide, fade, bypass and low-rate stability.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/post/PostEq.h"

#include <cmath>
#include <complex>
#include <random>

using namespace testhelpers;
using tamborn64::PostEq;

namespace
{
// Filled by position in the cases below, in the order high-pass corner in Hz, then low-mid, attack
// and shelf gains in dB. The defaults are the flat setting: 30 Hz is the lowest corner the
// equaliser accepts, and 0 dB makes each gain band a no-op.
struct Settings { float highPassHz = 30.0f, lowMidDb = 0.0f, attackDb = 0.0f, shelfDb = 0.0f; };

void apply (PostEq& eq, const Settings& s)
{
    eq.setHighPassHz (s.highPassHz);
    eq.setLowMidDb (s.lowMidDb);
    eq.setAttackDb (s.attackDb);
    eq.setShelfDb (s.shelfDb);
}

// An equaliser switched on and settled at the settings (reset snaps to the targets).
void prepareSettled (PostEq& eq, double rate, const Settings& s)
{
    // The switch and the settings go in before prepare, so the first rendered sample already has
    // them. A gain set after prepare glides instead, which the low-mid jump test relies on.
    eq.setEnabled (true);
    apply (eq, s);
    eq.prepare (rate);
}

void render (PostEq& eq, juce::AudioBuffer<float>& buffer, int block = 256)
{
    renderInBlocks (buffer, block, [&eq] (juce::dsp::AudioBlock<float>& b)
    {
        eq.process (juce::dsp::ProcessContextReplacing<float> (b));
    });
}

double renderedGainDb (double rate, const Settings& s, double hz)
{
    PostEq eq;
    prepareSettled (eq, rate, s);
    // The first second lets the filters' start-up transient die away and only the second one is
    // measured. At the whole-number frequencies used here, one second also holds a whole number of
    // cycles.
    const int settle = (int) rate, window = (int) rate;
    auto buffer = makeSine (2, settle + window, rate, hz, 0.25f);
    render (eq, buffer);
    const double left = fittedAmplitude (buffer.getReadPointer (0), settle, window, rate, hz);
    const double right = fittedAmplitude (buffer.getReadPointer (1), settle, window, rate, hz);
    // This check does not stop the helper: if the channels differ, the calling test fails but the
    // left gain is still returned.
    EXPECT_NEAR (left, right, 1.0e-9);
    // The sine goes in at amplitude 0.25, so dividing by it makes unity gain 0 dB; a fitted 0.125
    // would give -6.02 dB.
    return toDb (left / 0.25);
}

// The analogue prototypes mapped by the bilinear transform, evaluated directly in the z domain.
double referenceGainDb (double fs, const Settings& s, double hz)
{
    // This is z^-1 on the unit circle at the measured frequency. At a quarter of the sample rate,
    // for example, it is -j.
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * hz / fs);
    const auto response = [z1] (double b0, double b1, double b2, double a0, double a1, double a2)
    {
        // The coefficients need no division by a0, since a common factor cancels in the ratio.
        return (b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1);
    };
    std::complex<double> h = 1.0;
    {
        // Dividing by sqrt(2) is sin(w) / (2 Q) with Q = 1 / sqrt(2), the Butterworth case, so the
        // gain at the corner is -3.01 dB.
        const double w = 2 * pi * s.highPassHz / fs, c = std::cos (w), al = std::sin (w) / std::sqrt (2.0);
        h *= response ((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al);
    }
    const auto peak = [&] (double f0, double q, double db)
    {
        // a is the square root of the linear gain because it enters twice: at f0 the response
        // reduces to (al * a) / (al / a) = a * a = 10^(db / 20). With db = 0 numerator and
        // denominator are equal and the band drops out.
        const double a = std::pow (10.0, db / 40.0), w = 2 * pi * f0 / fs, c = std::cos (w), al = std::sin (w) / (2 * q);
        return response (1 + al * a, -2 * c, 1 - al * a, 1 + al / a, -2 * c, 1 - al / a);
    };
    h *= peak (300.0, 1.0, s.lowMidDb) * peak (3500.0, 1.2, s.attackDb);
    {
        // For the shelf a itself is the gain at 8 kHz, half the shelf's decibels: 6 dB gives a =
        // 1.41 and so 3 dB there. The full 6 dB is reached only towards Nyquist.
        const double a = std::pow (10.0, s.shelfDb / 40.0), w = 2 * pi * 8000.0 / fs, c = std::cos (w);
        const double beta = std::sqrt (a) * std::sin (w) * std::sqrt (2.0);
        h *= response (a * ((a + 1) + (a - 1) * c + beta), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - beta),
                       (a + 1) - (a - 1) * c + beta, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - beta);
    }
    return 20.0 * std::log10 (std::abs (h));
}

} // namespace

TEST (PostEqTests, CookbookFiguresAt48kHzWithinOneHundredthOfADecibel)
{
    // Each case moves one band and leaves the gains of the others at 0 dB. The 30 Hz high-pass
    // stays in the path but costs under 0.001 dB at 300 Hz and above.
    struct Case { Settings settings; double hz, expectedDb; };
    const Case cases[] = {
        { { 80.0f, 0, 0, 0 }, 80.0, -3.01 },
        { { 80.0f, 0, 0, 0 }, 40.0, -12.31 },
        { { 30.0f, -12.0f, 0, 0 }, 300.0, -12.00 },
        { { 30.0f, 0, 9.0f, 0 }, 3500.0, 9.00 },
        { { 30.0f, 0, 0, 6.0f }, 8000.0, 3.00 },
    };
    for (const auto& c : cases)
    {
        const double measured = renderedGainDb (48000.0, c.settings, c.hz);
        EXPECT_NEAR (measured, c.expectedDb, 0.01) << c.hz << " Hz";
        // The written figures are rounded to two decimals, so the reference formula allows a
        // tolerance ten times tighter.
        EXPECT_NEAR (measured, referenceGainDb (48000.0, c.settings, c.hz), 0.001) << c.hz << " Hz";
    }
}

TEST (PostEqTests, ResponseFollowsTheReferenceAcrossTheBandAt44100Hz)
{
    // All four bands are moved at once, so the product of their responses is checked, at their
    // centres, between them and below the high-pass corner.
    const Settings s { 55.0f, 4.5f, -5.0f, -9.0f };
    for (double hz : { 35.0, 90.0, 300.0, 1200.0, 3500.0, 6000.0, 8000.0, 15000.0 })
        EXPECT_NEAR (renderedGainDb (44100.0, s, hz), referenceGainDb (44100.0, s, hz), 0.002) << hz << " Hz";
}

TEST (PostEqTests, FlatSettingsAreOnlyA30HzHighPass)
{
    const Settings flat {};
    for (double hz : { 30.0, 60.0, 1000.0, 10000.0 })
    {
        const double w = hz / 30.0;
        // Analogue second-order Butterworth magnitude with w relative to the corner: w = 1 gives 1
        // / sqrt(2) = -3.01 dB, w = 2 gives 4 / sqrt(17) = -0.26 dB. Bilinear warping can be
        // ignored because it is tiny near 30 Hz, and higher up the gain is close to 0 dB anyway.
        const double butterworthDb = 20.0 * std::log10 (w * w / std::sqrt (std::pow (1 - w * w, 2) + 2 * w * w));
        EXPECT_NEAR (renderedGainDb (48000.0, flat, hz), butterworthDb, 0.01) << hz << " Hz";
    }
}

TEST (PostEqTests, SwitchedOffItLeavesTheSignalBitIdentical)
{
    PostEq eq;
    // The unit is never enabled, and the settings are strong so that even a small equalised share
    // would change the bits.
    apply (eq, { 80.0f, -12.0f, 9.0f, 6.0f });
    eq.prepare (48000.0);
    const auto input = uniformNoise (2, 9000, 1);
    auto buffer = input;
    render (eq, buffer, 333);
    EXPECT_TRUE (bitIdentical (buffer, input));
}

TEST (PostEqTests, SwitchingOffFadesTheEqualisedShareOutIn441SamplesAt44100Hz)
{
    PostEq eq;
    prepareSettled (eq, 44100.0, { 80.0f, -12.0f, 9.0f, 6.0f });
    auto warm = uniformNoise (2, 4410, 2);
    // A tenth of a second of noise fills the filter states, so there is a real equalised share to
    // fade out.
    render (eq, warm);
    eq.setEnabled (false);

    auto fading = uniformNoise (2, 441, 3);
    // The 441 samples (10 ms at 44.1 kHz) are split into 440 and 1 to pin the end of the fade
    // exactly: still above 0 after the first part, exactly 0 after the second.
    juce::AudioBuffer<float> first (2, 440);
    for (int ch = 0; ch < 2; ++ch)
        first.copyFrom (ch, 0, fading, ch, 0, 440);
    render (eq, first);
    EXPECT_GT (eq.getFade(), 0.0f);
    juce::AudioBuffer<float> last (2, 1);
    last.copyFrom (0, 0, fading, 0, 440, 1);
    last.copyFrom (1, 0, fading, 1, 440, 1);
    const auto lastInput = last;
    render (eq, last);
    EXPECT_EQ (eq.getFade(), 0.0f);
    EXPECT_TRUE (bitIdentical (last, lastInput)); // at fade 0 only the dry signal remains

    const auto input = uniformNoise (2, 2048, 4);
    auto after = input;
    render (eq, after);
    EXPECT_TRUE (bitIdentical (after, input));
}

TEST (PostEqTests, LowMidJumpGlidesIn32SampleStepsAndSnapsAfterAbout028Seconds)
{
    constexpr double rate = 48000.0;
    PostEq eq;
    prepareSettled (eq, rate, {});
    // A factor of 0.978 every 32 samples, or 0.667 ms, is a time constant of about 0.667 / 0.0222
    // = 30 ms.
    EXPECT_NEAR (eq.getGlideCoefficient(), 0.9780f, 5.0e-5f);
    eq.setLowMidDb (-12.0f);

    // The setting moves only on every 32nd sample.
    juce::AudioBuffer<float> one (2, 1);
    // Blocks of one sample show that the steps are counted in samples and not in blocks. The first
    // step falls on the first sample after the change, as nothing has been rendered since prepare.
    std::vector<int> movedAt;
    float previous = eq.getCurrentValue (PostEq::lowMid);
    for (int i = 0; i < 100; ++i)
    {
        one.clear();
        render (eq, one, 1);
        if (eq.getCurrentValue (PostEq::lowMid) != previous)
            movedAt.push_back (i);
        previous = eq.getCurrentValue (PostEq::lowMid);
    }
    EXPECT_EQ (movedAt, (std::vector<int> { 0, 32, 64, 96 }));

    // 12 dB * g^k < 0.001 dB: k = 423 steps of 32 samples, 0.282 s.
    juce::AudioBuffer<float> silence (2, (int) (0.27 * rate) - 100);
    silence.clear();
    render (eq, silence);
    EXPECT_NE (eq.getCurrentValue (PostEq::lowMid), -12.0f);
    EXPECT_LT (std::abs (eq.getCurrentValue (PostEq::lowMid) + 12.0f), 0.01f);
    // Another 960 samples add 30 steps. At 435 the glide is past step 423, so the value must equal
    // the target exactly.
    juce::AudioBuffer<float> more (2, (int) (0.02 * rate));
    more.clear();
    render (eq, more);
    EXPECT_EQ (eq.getCurrentValue (PostEq::lowMid), -12.0f);

    // And the rendered response is the settled one.
    auto buffer = makeSine (2, 96000, rate, 300.0, 0.25f);
    render (eq, buffer);
    EXPECT_NEAR (toDb (fittedAmplitude (buffer.getReadPointer (0), 48000, 48000, rate, 300.0) / 0.25), -12.0, 0.01);
}

TEST (PostEqTests, InputsAreClampedAndNonFiniteValuesKeepTheTarget)
{
    PostEq eq;
    // Both sides of the high-pass range (30 to 80 Hz) are probed, but one side of each gain.
    // Targets are clamped in the setters, so they can be read without prepare.
    eq.setHighPassHz (200.0f);
    eq.setLowMidDb (-40.0f);
    eq.setAttackDb (40.0f);
    eq.setShelfDb (-40.0f);
    EXPECT_EQ (eq.getTargetValue (PostEq::highPass), 80.0f);
    EXPECT_EQ (eq.getTargetValue (PostEq::lowMid), -12.0f);
    EXPECT_EQ (eq.getTargetValue (PostEq::attack), 9.0f);
    EXPECT_EQ (eq.getTargetValue (PostEq::shelf), -12.0f);
    eq.setHighPassHz (1.0f);
    EXPECT_EQ (eq.getTargetValue (PostEq::highPass), 30.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    eq.setHighPassHz (nan);
    // Infinity must be ignored, not clamped: clamping it would move the low-mid target from -12 dB
    // to the top of its range.
    eq.setLowMidDb (inf);
    eq.setAttackDb (nan);
    eq.setShelfDb (-inf);
    EXPECT_EQ (eq.getTargetValue (PostEq::highPass), 30.0f);
    EXPECT_EQ (eq.getTargetValue (PostEq::lowMid), -12.0f);
    EXPECT_EQ (eq.getTargetValue (PostEq::attack), 9.0f);
    EXPECT_EQ (eq.getTargetValue (PostEq::shelf), -12.0f);
}

TEST (PostEqTests, StaysStableAt8And11025And16kHzWhereTheUpperBandsReachNyquist)
{
    const Settings extremes[] = { { 80.0f, 6.0f, 9.0f, 6.0f }, { 80.0f, -12.0f, -6.0f, -12.0f } };
    // Nyquist is 4000, 5512.5 and 8000 Hz at these rates, so the 8 kHz shelf lies at or above it
    // each time and the 3.5 kHz peak comes close at the lowest.
    for (double rate : { 8000.0, 11025.0, 16000.0 })
        for (const auto& s : extremes)
        {
            PostEq eq;
            prepareSettled (eq, rate, s);
            const int length = (int) (4.0 * rate);
            auto buffer = makeImpulse (2, length);
            render (eq, buffer);
            float tail = 0.0f;
            bool finite = true;
            for (int i = 0; i < length; ++i)
            {
                // Tracked separately because std::max (tail, NaN) returns tail, so a NaN would not
                // show up in the tail figure.
                finite = finite && std::isfinite (buffer.getSample (0, i));
                if (i >= length / 2)
                    tail = std::max (tail, std::abs (buffer.getSample (0, i)));
            }
            EXPECT_TRUE (finite) << rate;
            EXPECT_LT (tail, 1.0e-6f) << rate << " Hz: the impulse response must die away";

            auto noise = uniformNoise (2, length, 9);
            render (eq, noise);
            // A loose bound that only rules out runaway: the largest boosts add up to 21 dB, a
            // factor of about 11. The unit is not reset after the impulse.
            EXPECT_LT (noise.getMagnitude (0, length / 2, length / 2), 20.0f) << rate;
        }
}

TEST (PostEqTests, ChannelsBeyondTheSecondAreNotProcessed)
{
    PostEq eq;
    prepareSettled (eq, 48000.0, { 80.0f, -12.0f, 9.0f, 6.0f });
    const auto input = uniformNoise (3, 2048, 5);
    auto buffer = input;
    render (eq, buffer);
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (2), input.getReadPointer (2), sizeof (float) * 2048), 0);
    // The second channel must differ, which proves that the equaliser was working while the third
    // was left alone.
    EXPECT_NE (std::memcmp (buffer.getReadPointer (1), input.getReadPointer (1), sizeof (float) * 2048), 0);
}
