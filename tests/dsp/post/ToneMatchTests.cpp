// Tone match: its FFT, its target curve, the minimum-phase design and the crossfaded convolution.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/post/ToneMatch.h"

#include <cmath>
#include <complex>
#include <random>

using namespace testhelpers;
using tamborn64::ToneMatch;
using tamborn64::toneMatchTargetCurve;

namespace
{
// Target in dB at a frequency, read off the curve the way a listener would: linear in octaves.
double curveDbAt (double hz)
{
    // The curve has 48 points per octave starting at 20 Hz, so index = 48 * log2 (hz / 20): 40 Hz
    // is 48 and 1000 Hz is 270.9. Lower frequencies are held at the first point.
    const double c = 48.0 * std::log2 (std::max (20.0, hz) / 20.0);
    // Stopping at 479 keeps i + 1 inside the 481 points. Above 20480 Hz, index 480, t is then held
    // at 1 and the last value is returned.
    const int i = std::min (479, (int) c);
    const double t = std::min (1.0, c - i);
    return toneMatchTargetCurve[(size_t) i] + (toneMatchTargetCurve[(size_t) i + 1] - toneMatchTargetCurve[(size_t) i]) * t;
}

juce::dsp::ProcessSpec stereoSpec (double rate, int block = 512) { return { rate, (juce::uint32) block, 2 }; }

void render (ToneMatch& unit, juce::AudioBuffer<float>& buffer, int block)
{
    renderInBlocks (buffer, block, [&unit] (juce::dsp::AudioBlock<float>& b)
    {
        unit.process (juce::dsp::ProcessContextReplacing<float> (b));
    });
}

// Level in dB of the fully wet unit at 48 kHz for a steady sine, after the filter has filled.
double wetResponseDb (double hz)
{
    constexpr double rate = 48000.0;
    ToneMatch unit;
    // The amount is set before prepare so that the unit starts fully wet; set afterwards, it would
    // glide in.
    unit.setAmount (1.0f);
    unit.prepare (stereoSpec (rate));
    // The settling time is longer than the filter, 16384 + 2048 = 18432 samples, so each tap
    // already sees the sine when the fit starts. The two-second window gives even 23.8 Hz more
    // than 47 cycles.
    const int settle = unit.getFilterLength() + 2048, window = 96000;
    auto buffer = makeSine (2, settle + window, rate, hz, 0.25f);
    render (unit, buffer, 512);
    return toDb (fittedAmplitude (buffer.getReadPointer (0), settle, window, rate, hz) / 0.25);
}
} // namespace

TEST (ToneMatchTests, FftForwardThenInverseReturnsTheInputWithin1e12)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    // Powers of two from 2^1 to 2^17. The round trip shows that the two directions undo each other
    // including the scale factor, but it would pass with either sign of the exponent; the next
    // test settles that.
    for (size_t size = 2; size <= 131072; size *= 2)
    {
        std::vector<std::complex<double>> data (size);
        for (auto& v : data)
            v = { dist (rng), dist (rng) };
        const auto original = data;
        tamborn64::fftInPlace (data, false);
        tamborn64::fftInPlace (data, true);
        double worst = 0.0;
        for (size_t i = 0; i < size; ++i)
            worst = std::max (worst, std::abs (data[i] - original[i]));
        EXPECT_LT (worst, 1.0e-12) << "size " << size;
    }
}

TEST (ToneMatchTests, FftForwardMatchesADirectDftWithNegativeExponent)
{
    const size_t size = 64;
    std::vector<std::complex<double>> data (size);
    // A ramp plus sinusoids that do not fit the 64 samples, with different real and imaginary
    // parts, leaves no symmetry that could hide a conjugated or reversed result.
    for (size_t i = 0; i < size; ++i)
        data[i] = { std::sin (0.3 * (double) i) + 0.1 * (double) i, std::cos (1.7 * (double) i) };
    const auto input = data;
    tamborn64::fftInPlace (data, false);
    for (size_t k = 0; k < size; ++k)
    {
        std::complex<double> sum = 0.0;
        // The sum has no 1 / size factor, so the forward transform must be unscaled: bin 0 is the
        // plain sum of the input. The scaling therefore belongs to the inverse.
        for (size_t n = 0; n < size; ++n)
            sum += input[n] * std::polar (1.0, -2.0 * pi * (double) (k * n) / (double) size);
        EXPECT_NEAR (data[k].real(), sum.real(), 1.0e-11) << k;
        EXPECT_NEAR (data[k].imag(), sum.imag(), 1.0e-11) << k;
    }
}

TEST (ToneMatchTests, TargetCurveHasItsTellingRowsBoundsAndCourse)
{
    const auto& c = toneMatchTargetCurve;
    ASSERT_EQ (c.size(), 481u);
    // Index 36 is 20 * 2^(36/48) = 33.6 Hz. The curve is held at its 24 dB maximum up to there,
    // and again from index 473, about 18.5 kHz.
    for (int i = 0; i <= 36; ++i)
        EXPECT_EQ (c[(size_t) i], 24.0f) << i;
    // Half an octave in 24 points, starting at index 336 = 7 * 48, which is 2560 Hz. The lowest
    // value, -11.57 at index 348 (3044 Hz), is also the minimum of the whole curve. Comparison is
    // exact, so any edit to these rows of the table must be repeated here.
    const float presence[] = { -5.34f, -4.5f, -4.16f, -4.66f, -5.21f, -3.84f, -4.58f, -8.12f, -8.79f, -9.63f, -10.16f, -10.5f,
                               -11.57f, -9.8f, -8.01f, -9.58f, -9.7f, -8.06f, -8.71f, -8.65f, -6.02f, -5.59f, -6.45f, -5.34f };
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ (c[(size_t) (336 + k)], presence[k]) << 336 + k;
    for (int i = 473; i <= 480; ++i)
        EXPECT_EQ (c[(size_t) i], 24.0f) << i;

    for (size_t i = 0; i < c.size(); ++i)
    {
        EXPECT_GE (c[i], -11.57f) << i;
        EXPECT_LE (c[i], 24.0f) << i;
        // A value with two decimals becomes a whole number when multiplied by 100; the tolerance
        // absorbs the single-precision error of the stored value.
        const double hundredths = (double) c[i] * 100.0;
        EXPECT_NEAR (hundredths, std::round (hundredths), 1.0e-3) << i; // two-decimal values
    }

    struct Region { int first, last; float lo, hi; double meanLo, meanHi; };
    // The regions join without gaps from 37 to 472, and the flat ends checked above complete the
    // 481 points. Where the mean limits repeat lo and hi they add no real constraint; they matter
    // in the regions starting at 150 and 300.
    const Region regions[] = {
        { 37, 95, 9.67f, 20.04f, 9.67, 20.04 },
        { 96, 149, 2.95f, 10.69f, 2.95, 10.69 },
        { 150, 299, -8.98f, 10.0f, 2.0, 2.8 },     // ripple averaging about +2.4
        { 300, 407, -11.57f, 0.0f, -4.8, -4.0 },   // broad dip averaging about -4.4
        { 408, 472, -7.92f, 24.0f, -8.0, 24.0 },
    };
    for (const auto& r : regions)
    {
        float lo = 100.0f, hi = -100.0f;
        double sum = 0.0;
        for (int i = r.first; i <= r.last; ++i)
        {
            lo = std::min (lo, c[(size_t) i]);
            hi = std::max (hi, c[(size_t) i]);
            sum += c[(size_t) i];
        }
        const double mean = sum / (r.last - r.first + 1);
        EXPECT_EQ (lo, r.lo) << r.first;
        // The maximum is compared in three regions only. For those starting at 300 and 408 the
        // minimum and the mean are checked.
        if (r.first != 300 && r.first != 408)
            EXPECT_EQ (hi, r.hi) << r.first;
        EXPECT_GE (mean, r.meanLo) << r.first;
        EXPECT_LE (mean, r.meanHi) << r.first;
    }

    // Single points that fix the course of the curve. By the index formula 244 is about 678 Hz,
    // 445 about 12.4 kHz, 459 about 15.1 kHz and 464 about 16.3 kHz.
    EXPECT_EQ (c[37], 20.04f);
    EXPECT_EQ (c[244], 10.0f);
    EXPECT_EQ (c[348], -11.57f);
    EXPECT_EQ (c[445], -7.92f);
    EXPECT_EQ (c[459], 20.87f);
    EXPECT_EQ (c[464], 1.72f);
    // The air band's extremes are local: notch, peak, second notch.
    EXPECT_LT (c[445], c[444]); EXPECT_LT (c[445], c[446]);
    EXPECT_GT (c[459], c[458]); EXPECT_GT (c[459], c[460]);
    EXPECT_LT (c[464], c[463]); EXPECT_LT (c[464], c[465]);
    EXPECT_NEAR (c[408], -2.0f, 0.5f);
    EXPECT_NEAR (c[430], 9.0f, 0.5f); // about +9 near 10 kHz
}

TEST (ToneMatchTests, FilterLengthIs16384TapsUpTo48kHzAnd32768At88And96kHz)
{
    struct Case { double rate; int taps; };
    // Doubling the taps with the rate keeps the filter's duration, 0.34 s at 48 and 96 kHz and
    // 0.37 s at 44.1 and 88.2 kHz, and with it the resolution at low frequencies.
    for (const auto c : { Case { 44100.0, 16384 }, Case { 48000.0, 16384 }, Case { 88200.0, 32768 }, Case { 96000.0, 32768 } })
    {
        ToneMatch unit;
        unit.prepare (stereoSpec (c.rate));
        EXPECT_EQ (unit.getFilterLength(), c.taps) << c.rate;
        // The announced length, the loaded filter and a fresh design must agree, and the loaded
        // one already has to be in place when prepare returns.
        EXPECT_EQ (unit.getLoadedFilterLength(), c.taps) << c.rate; // the designed filter, not a placeholder
        EXPECT_EQ (ToneMatch::designImpulseResponse (c.rate).getNumSamples(), c.taps) << c.rate;
    }
}

TEST (ToneMatchTests, ImpulseResponseEndsInARaisedCosineFadeOverTheLastEighth)
{
    const auto ir = ToneMatch::designImpulseResponse (48000.0);
    ASSERT_EQ (ir.getNumSamples(), 16384);
    const auto* h = ir.getReadPointer (0);
    // Over the last 8 taps the fade's gain is below 0.5 - 0.5 cos(8 pi / 2048), about 3.8e-5.
    double tailBefore = 0.0, tailAfter = 0.0;
    // The fade covers the last 2048 taps, from 14336 on. The 512 taps just before it give the
    // level that the faded end is measured against; the limit of 1e-4 leaves room above the fade's
    // own 3.8e-5.
    for (int j = 14336 - 512; j < 14336; ++j) tailBefore = std::max (tailBefore, (double) std::abs (h[j]));
    for (int j = 16384 - 8; j < 16384; ++j) tailAfter = std::max (tailAfter, (double) std::abs (h[j]));
    EXPECT_LT (tailAfter, 1.0e-4 * tailBefore);
    // Minimum phase: the energy sits at the start.
    double early = 0.0, total = 0.0;
    for (int j = 0; j < 16384; ++j)
    {
        total += (double) h[j] * h[j];
        // The first 1024 taps are one sixteenth of the filter. A linear-phase design of the same
        // length would have its energy around tap 8192 and fail this.
        if (j < 1024) early += (double) h[j] * h[j];
    }
    EXPECT_GT (early / total, 0.9);
}

TEST (ToneMatchTests, FullAmountAt48kHzFollowsTheCurveLoweredBy105dB)
{
    struct Case { double hz, expectedDb; };
    // The first three are the figures to hold; the others sample the curve where it is smooth.
    const Case cases[] = { { 3044.3, -12.62 }, { 2560.0, -6.39 }, { 23.8, 22.95 },
                           { 1000.0, curveDbAt (1000.0) - 1.05 }, { 5000.0, curveDbAt (5000.0) - 1.05 },
                           { 10000.0, curveDbAt (10000.0) - 1.05 }, { 120.0, curveDbAt (120.0) - 1.05 } };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (wetResponseDb (c.hz), c.expectedDb, 0.3) << c.hz << " Hz";
        // This ties the three written figures to the table, so a changed curve is reported here
        // and not only as a filter error.
        EXPECT_NEAR (c.expectedDb, curveDbAt (c.hz) - 1.05, 0.01) << c.hz << " Hz";
    }
}

TEST (ToneMatchTests, FilterIsLiveFromTheFirstBlockAfterPrepare)
{
    ToneMatch unit;
    unit.setAmount (1.0f);
    unit.prepare (stereoSpec (48000.0, 256));
    // Fully wet, an impulse at sample 0 comes out as the filter's own taps. Matching them index by
    // index also shows that the unit adds no delay and does not fade in.
    auto buffer = makeImpulse (2, 4096);
    render (unit, buffer, 256);
    const auto ir = ToneMatch::designImpulseResponse (48000.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_NEAR (buffer.getSample (ch, i), ir.getSample (0, i), 1.0e-5f) << ch << " " << i;

    // A new preparation at another rate swaps the filter at once, without a crossfade from the old one.
    unit.prepare (stereoSpec (44100.0, 128));
    EXPECT_EQ (unit.getLoadedFilterLength(), 16384);
    auto again = makeImpulse (2, 4096);
    render (unit, again, 128);
    // The length is 16384 at both rates and cannot tell the filters apart; only the comparison
    // with the 44.1 kHz design shows that the new one is in use.
    const auto ir44 = ToneMatch::designImpulseResponse (44100.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_NEAR (again.getSample (ch, i), ir44.getSample (0, i), 1.0e-5f) << ch << " " << i;
}

TEST (ToneMatchTests, AmountZeroLeavesTheSignalBitIdenticalAlsoAfterGlidingBack)
{
    ToneMatch unit;
    // No amount is set here, so the first half of the test also fixes the default at 0.
    unit.prepare (stereoSpec (48000.0));
    auto input = uniformNoise (2, 48000, 3);
    auto buffer = input;
    render (unit, buffer, 512);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * 48000), 0);

    unit.setAmount (1.0f);
    // Ten times the glide length, so the unit gets fully wet and fills its convolution before it
    // is turned down again.
    auto wet = uniformNoise (2, 9600, 4);
    render (unit, wet, 512);
    unit.setAmount (0.0f);
    auto gliding = uniformNoise (2, 1024, 5); // longer than the 960-sample glide
    render (unit, gliding, 512);
    // The first input is used again: a tail left from the wet passage would break the bit-for-bit
    // match.
    buffer = input;
    render (unit, buffer, 512);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * 48000), 0);
}

TEST (ToneMatchTests, AmountFiftyIsTheAverageOfDryAndFullyWet)
{
    ToneMatch half, full;
    half.setAmount (0.5f);
    full.setAmount (1.0f);
    half.prepare (stereoSpec (48000.0));
    full.prepare (stereoSpec (48000.0));
    const auto dry = uniformNoise (2, 24000, 11);
    // Both units are prepared alike and get the same noise, so their convolutions hold the same
    // history and the half setting can be compared sample by sample with the mean of dry and wet.
    auto a = dry, b = dry;
    render (half, a, 512);
    render (full, b, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < dry.getNumSamples(); ++i)
        {
            const float average = 0.5f * (dry.getSample (ch, i) + b.getSample (ch, i));
            // The tolerance grows with the level, since the curve boosts by up to 24 dB and
            // single-precision rounding grows along with it.
            ASSERT_NEAR (a.getSample (ch, i), average, 1.0e-6f * (1.0f + std::abs (average))) << ch << " " << i;
        }
}

TEST (ToneMatchTests, GlideFromZeroToFullTakes20msAndStartsFromAClearedConvolution)
{
    constexpr double rate = 48000.0;
    constexpr int glide = 960; // floor(0.02 * 48000)
    ToneMatch gliding, reference;
    gliding.prepare (stereoSpec (rate));
    reference.setAmount (1.0f);
    reference.prepare (stereoSpec (rate));

    // Fill the gliding unit's convolution, then let it sleep at 0.
    gliding.setAmount (1.0f);
    // 20000 samples are more than the 16384 taps, so the whole convolution history is filled.
    auto warm = uniformNoise (2, 20000, 21);
    render (gliding, warm, 512);
    gliding.setAmount (0.0f);
    // 2048 samples outlast the 960-sample glide, so the amount has reached 0 before the unit is
    // woken.
    auto fading = uniformNoise (2, 2048, 22);
    render (gliding, fading, 512);

    // Waking up: whatever the convolution held is gone, so both units see the same history.
    gliding.setAmount (1.0f);
    const auto dry = uniformNoise (2, 4096, 23);
    auto a = dry, b = dry;
    render (gliding, a, 512);
    // The reference has processed nothing since prepare. The two can agree only if waking starts
    // the other unit from an equally empty history.
    render (reference, b, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < dry.getNumSamples(); ++i)
        {
            // The ramp moves before its first use: sample 0 already has 1/960 of the wet share and
            // sample 959 is fully wet.
            const float m = i < glide ? (float) (i + 1) / (float) glide : 1.0f;
            const float expected = dry.getSample (ch, i) + (b.getSample (ch, i) - dry.getSample (ch, i)) * m;
            // The ramp accumulates its step in single precision: allow that rounding on the wet share.
            const float tolerance = 1.0e-6f + 5.0e-5f * std::abs (b.getSample (ch, i) - dry.getSample (ch, i));
            ASSERT_NEAR (a.getSample (ch, i), expected, tolerance) << ch << " " << i;
        }
}

TEST (ToneMatchTests, WakingOnSilenceOutputsSilenceAndNonFiniteAmountIsIgnored)
{
    ToneMatch unit;
    unit.setAmount (1.0f);
    unit.prepare (stereoSpec (48000.0));
    auto loud = uniformNoise (2, 4096, 31);
    render (unit, loud, 512);
    unit.setAmount (0.0f);
    auto idle = uniformNoise (2, 2048, 32);
    render (unit, idle, 512);

    unit.setAmount (1.0f);
    // The NaN comes after a valid 1, so ignoring it has to leave 1 in place; falling back to 0
    // would keep the unit asleep and make the silence check meaningless.
    unit.setAmount (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (unit.getAmount(), 1.0f);
    juce::AudioBuffer<float> silence (2, 8192);
    silence.clear();
    render (unit, silence, 512);
    // Exactly zero is required: any loud noise still held in the convolution would show up in
    // these 8192 samples.
    EXPECT_EQ (silence.getMagnitude (0, 8192), 0.0f); // no stale tail
}

TEST (ToneMatchTests, HostBlockSizesThatVaryDoNotChangeTheFilteredOutput)
{
    ToneMatch fixed, varied;
    for (auto* unit : { &fixed, &varied })
    {
        unit->setAmount (0.7f);
        // Both units are prepared for 1024 samples, the largest block either will get, so only the
        // actual block lengths differ.
        unit->prepare (stereoSpec (48000.0, 1024));
    }
    // A guitar-like level: a decaying 110 Hz note with some 330 Hz.
    juce::AudioBuffer<float> a (2, 96000);
    for (int i = 0; i < a.getNumSamples(); ++i)
    {
        const double t = i / 48000.0;
        // The envelope restarts every half second and has fallen to e^-2, about 0.14, by then.
        // Half a second is 55 whole cycles of 110 Hz, so the note restarts at a zero crossing.
        const auto v = (float) (0.4 * std::sin (2.0 * pi * 110.0 * t) * std::exp (-std::fmod (t, 0.5) * 4.0)
                                + 0.1 * std::sin (2.0 * pi * 330.0 * t));
        a.setSample (0, i, v);
        a.setSample (1, i, v);
    }
    auto b = a;
    render (fixed, a, 1024);
    std::mt19937 rng (5);
    // The block refers to b's own samples, so processing its sub-blocks changes b in place.
    juce::dsp::AudioBlock<float> whole (b);
    for (size_t start = 0; start < (size_t) b.getNumSamples();)
    {
        // Lengths run from 1 to 1024, cut to what is left: never 0, which would stall the loop,
        // and never above the prepared maximum. The fixed seed repeats the same sequence on each
        // run.
        const size_t n = std::min ((size_t) b.getNumSamples() - start, (size_t) (1 + rng() % 1024));
        auto sub = whole.getSubBlock (start, n);
        varied.process (juce::dsp::ProcessContextReplacing<float> (sub));
        start += n;
    }
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, (double) std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    EXPECT_LT (worst, 1.0e-6);
}

TEST (ToneMatchTests, StereoChannelsAreFilteredAlikeAndAMonoBlockWorks)
{
    ToneMatch stereo, mono;
    stereo.setAmount (1.0f);
    mono.setAmount (1.0f);
    stereo.prepare (stereoSpec (48000.0));
    mono.prepare ({ 48000.0, 512, 1 });
    auto s = uniformNoise (2, 8192, 41);
    // The left channel is copied over the right, so any difference between the outputs comes from
    // the unit.
    s.copyFrom (1, 0, s, 0, 0, 8192);
    juce::AudioBuffer<float> m (1, 8192);
    m.copyFrom (0, 0, s, 0, 0, 8192);
    render (stereo, s, 512);
    render (mono, m, 512);
    for (int i = 0; i < 8192; ++i)
    {
        // The two stereo channels must match exactly, while the mono unit, prepared for one
        // channel, may differ by rounding.
        ASSERT_EQ (s.getSample (0, i), s.getSample (1, i)) << i;
        ASSERT_NEAR (m.getSample (0, i), s.getSample (0, i), 1.0e-5f) << i;
    }
}

TEST (ToneMatchTests, APreparedBlockLongerThanTheConvolutionBlockGivesTheSameOutput)
{
    ToneMatch small, large;
    for (auto* unit : { &small, &large })
        unit->setAmount (0.8f);
    // The same 32768 samples go through as 64 blocks of 512 and as 2 blocks of 16384, each unit
    // being prepared for its own block size.
    small.prepare (stereoSpec (48000.0, 512));
    large.prepare (stereoSpec (48000.0, 16384));
    const auto input = uniformNoise (2, 32768, 51);
    auto a = input, b = input;
    render (small, a, 512);
    render (large, b, 16384);
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            worst = std::max (worst, (double) std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    EXPECT_LT (worst, 1.0e-5);
}
