/*
 * Tests a six-band equaliser by measuring rendered audio and by reading back its gains and its
 * coefficient update count. measuredGainDb plays a sine through a fresh EQ and takes the level of
 * that frequency, while modelGainDb computes the same figure from the filter formulas, so the two
 * can be compared directly. Other tests compare samples exactly, for a flat curve and for
 * switching off and on, where a fade of 240 samples at 48 kHz separates the two states.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/pedals/SixBandEq.h"

#include <array>
#include <complex>
#include <cmath>

using namespace tamborn64;

namespace
{
constexpr double rate48k = 48000.0;
using Gains = std::array<float, SixBandEq::numBands>;

// Separate copies of the band centres and Qs for the model; they have to agree with the EQ's own
// values for the comparison to hold.
constexpr std::array<double, 6> centres { 100.0, 250.0, 630.0, 1600.0, 4000.0, 8000.0 };
constexpr std::array<double, 6> qs { 1.1, 1.1, 1.0, 1.0, 0.95, 0.9 };

void render (SixBandEq& eq, juce::AudioBuffer<float>& buffer, int blockSize)
{
    testhelpers::renderInBlocks (buffer, blockSize, [&] (juce::dsp::AudioBlock<float>& block)
    {
        eq.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
}

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, int seed)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
    return buffer;
}

// Gain in dB of the EQ at one frequency, measured on a steady sine over one second.
double measuredGainDb (const Gains& gains, double sampleRate, double hz)
{
    SixBandEq eq;
    eq.prepare ({ sampleRate, 512, 1 });
    eq.setGains (gains);
    const int length = (int) sampleRate;
    auto buffer = testhelpers::makeSine (1, 2 * length, sampleRate, hz, 0.25f);
    render (eq, buffer, 512);
    // The first second lets the filters settle and the second is measured. One second holds a
    // whole number of cycles for a whole-number frequency, so the window cuts no cycle short.
    // Dividing by the input amplitude 0.25 gives the gain as a ratio.
    return testhelpers::toDb (testhelpers::goertzelMagnitude (buffer.getReadPointer (0), length, length, sampleRate, hz) / 0.25);
}

// Analytic response of the cookbook peaking filters in double.
double modelGainDb (const Gains& gains, double sampleRate, double hz)
{
    std::complex<double> h (1.0, 0.0);
    const auto z = std::polar (1.0, -2.0 * testhelpers::pi * hz / sampleRate); // z^-1
    for (size_t b = 0; b < gains.size(); ++b)
    {
        // A centre is held at 0.45 of the sample rate at most: 8000 Hz at a 16 kHz rate becomes
        // 7200 Hz.
        const double f = std::min (centres[b], 0.45 * sampleRate);
        // The divisor is 40 because a enters twice, multiplying in the numerator and dividing in
        // the denominator, so the gain at the centre is a * a. For 12 dB, a is about 1.995 and the
        // gain about 3.98.
        const double a = std::pow (10.0, gains[b] / 40.0);
        const double w = 2.0 * testhelpers::pi * f / sampleRate;
        const double alpha = std::sin (w) / (2.0 * qs[b]);
        const auto num = (1.0 + alpha * a) - 2.0 * std::cos (w) * z + (1.0 - alpha * a) * z * z;
        const auto den = (1.0 + alpha / a) - 2.0 * std::cos (w) * z + (1.0 - alpha / a) * z * z;
        h *= num / den;
    }
    return 20.0 * std::log10 (std::abs (h));
}
} // namespace

TEST (SixBandEqTests, AllBandsAtZeroDecibelsAreBitIdentical)
{
    for (const double fs : { 44100.0, rate48k, 96000.0 })
    {
        SixBandEq eq;
        eq.prepare ({ fs, 512, 2 });
        eq.setGains ({ 5.0f, -3.0f, 2.0f, 1.0f, -7.0f, 4.0f });
        // An empty list sets all six gains to zero. Going through a non-zero curve first checks
        // that nothing of it remains in the output.
        eq.setGains ({});
        auto buffer = makeNoise (2, 20000, 5);
        const auto input = buffer;
        render (eq, buffer, 100);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << fs << " ch " << ch << " sample " << i;
    }
}

TEST (SixBandEqTests, EachBandReachesItsGainAtItsCentre)
{
    for (size_t b = 0; b < centres.size(); ++b)
        for (const float db : { 12.0f, -12.0f, 5.0f })
        {
            Gains gains {};
            gains[b] = db;
            EXPECT_NEAR (measuredGainDb (gains, rate48k, centres[b]), db, 0.005) << centres[b] << " Hz at " << db << " dB";
        }
}

TEST (SixBandEqTests, TopBandMovesToSevenPointTwoKilohertzAtSixteenKilohertz)
{
    Gains gains {};
    gains[5] = 12.0f;
    EXPECT_NEAR (measuredGainDb (gains, 16000.0, 7200.0), 12.0, 0.005);
}

TEST (SixBandEqTests, CombinedBandsFollowThePeakingFilterModel)
{
    const Gains gains { -2.2f, 0.5f, 4.0f, 2.5f, 2.1f, -3.7f }; // the pedal's default curve
    for (const double hz : { 40.0, 100.0, 170.0, 400.0, 1000.0, 2500.0, 6000.0, 11000.0, 18000.0 })
        EXPECT_NEAR (measuredGainDb (gains, rate48k, hz), modelGainDb (gains, rate48k, hz), 0.02) << hz;
}

TEST (SixBandEqTests, GainsAreClampedAndNaNReadsAsFlat)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float requested, used; };
    for (const auto c : { Case { 18.0f, 12.0f }, Case { -30.0f, -12.0f }, Case { nan, 0.0f }, Case { 3.5f, 3.5f } })
    {
        SixBandEq eq;
        eq.prepare ({ rate48k, 512, 2 });
        eq.setGains ({ c.requested, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
        EXPECT_EQ (eq.getGainsDb()[0], c.used);
    }
    Gains loud {};
    loud[0] = 18.0f;
    EXPECT_NEAR (measuredGainDb (loud, rate48k, 100.0), 12.0, 0.005);
}

TEST (SixBandEqTests, CoefficientsAreRecomputedOnlyWhenABandChanges)
{
    SixBandEq eq;
    eq.prepare ({ rate48k, 512, 2 });
    const auto afterPrepare = eq.getCoefficientUpdateCount();
    const Gains gains { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f };
    eq.setGains (gains);
    eq.setGains (gains);
    // The first call changes six bands and the second changes none, yet the count rises by one, so
    // it counts calls that change something and not bands.
    EXPECT_EQ (eq.getCoefficientUpdateCount(), afterPrepare + 1);
    auto changed = gains;
    changed[5] = -6.0f; // only the 8 kHz band
    eq.setGains (changed);
    EXPECT_EQ (eq.getCoefficientUpdateCount(), afterPrepare + 2);
    EXPECT_EQ (eq.getGainsDb(), changed);
}

TEST (SixBandEqTests, SwitchingOffReturnsToTheExactInputAfterFiveMilliseconds)
{
    SixBandEq eq;
    eq.prepare ({ rate48k, 512, 2 });
    eq.setGains ({ 6.0f, -6.0f, 6.0f, -6.0f, 6.0f, -6.0f });
    auto warm = makeNoise (2, 4800, 1);
    render (eq, warm, 256);

    eq.setEnabled (false);
    auto buffer = makeNoise (2, 4800, 2);
    const auto input = buffer;
    render (eq, buffer, 64);
    // Index 238 is still inside the fade and must differ; index 239, the 240th sample, is the
    // first that must be exact.
    EXPECT_NE (buffer.getSample (0, 238), input.getSample (0, 238));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 239; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << i;

    // The filters kept running: switched on again, it fades into the response of an EQ never switched off.
    SixBandEq neverOff;
    neverOff.prepare ({ rate48k, 512, 2 });
    neverOff.setGains ({ 6.0f, -6.0f, 6.0f, -6.0f, 6.0f, -6.0f });
    // Same seeds and block sizes as warm and buffer above, so both EQs have filtered identical
    // input and their states can match bit for bit.
    auto a = makeNoise (2, 4800, 1), b = makeNoise (2, 4800, 2);
    render (neverOff, a, 256);
    render (neverOff, b, 64);

    eq.setEnabled (true);
    neverOff.setEnabled (true);
    auto on1 = makeNoise (2, 1000, 3), on2 = on1;
    render (eq, on1, 64);
    render (neverOff, on2, 64);
    for (int i = 239; i < 1000; ++i)
        ASSERT_EQ (on1.getSample (1, i), on2.getSample (1, i)) << i;
}
