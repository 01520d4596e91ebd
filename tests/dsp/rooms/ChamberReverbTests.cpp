/*
 * Runs the chamber reverb beside a double-precision model of the same signal path and checks
 * single figures that can be worked out by hand. A small wrapper prepares the unit, feeds it
 * normalised settings and renders buffers in place, while the model takes the same settings and
 * steps sample by sample, so the wet outputs can be compared. Both have to start settled, or their
 * ramps would run out of step. Further tests measure first arrivals, decay time, level and mono
 * output on the rendered signal, and check that a re-enabled unit starts silent and that NaN
 * parameters change nothing.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/rooms/ChamberReverb.h"
#include "dsp/rooms/ReverbTestSupport.h"

#include <cmath>

using namespace reverbtest;

namespace
{
// Delay lengths and tap offsets in samples for one sample rate. The model sizes its rings from
// these numbers, so a comparison at another rate needs its own layout.
struct Layout
{
    std::array<int, 4> diffusers;
    std::array<int, 8> lines;
    std::array<int, 11> left, right;
};

// At 44.1 kHz as the design lists them; the right taps worked out by hand from their times.
const Layout layout44k { { 131, 99, 349, 255 },
                         { 1115, 1251, 1369, 1471, 1633, 1758, 1901, 2069 },
                         { 313, 498, 745, 957, 1204, 1460, 1848, 2174, 2589, 2959, 3479 },
                         { 366, 560, 666, 1054, 1310, 1557, 1724, 2059, 2439, 2818, 3277 } };
// At 48 kHz: the design's lengths and the tap times at 48 samples per ms, rounded.
const Layout layout48k { { 142, 107, 379, 277 },
                         { 1213, 1361, 1489, 1601, 1777, 1913, 2069, 2251 },
                         { 341, 542, 811, 1042, 1310, 1589, 2011, 2366, 2818, 3221, 3787 },
                         { 398, 610, 725, 1147, 1426, 1694, 1877, 2242, 2654, 3067, 3566 } };

// The 48 kHz lengths scaled and rounded up, the taps from their times in ms (single precision, as
// the design gives them) rounded to the nearest sample.
Layout layoutAt (double rate)
{
    const std::array<int, 4> diffusers { 142, 107, 379, 277 };
    const std::array<int, 8> lines { 1213, 1361, 1489, 1601, 1777, 1913, 2069, 2251 };
    const float left[] { 7.1f, 11.3f, 16.9f, 21.7f, 27.3f, 33.1f, 41.9f, 49.3f, 58.7f, 67.1f, 78.9f };
    const float right[] { 8.3f, 12.7f, 15.1f, 23.9f, 29.7f, 35.3f, 39.1f, 46.7f, 55.3f, 63.9f, 74.3f };
    Layout l {};
    // Lengths are rounded up and taps to the nearest sample, and the two must not be swapped. At
    // 22.05 kHz the first diffuser is 142 * 0.459375 = 65.2, hence 66 samples, while the first
    // left tap is 7.1 * 22.05 = 156.6, hence 157.
    for (size_t i = 0; i < 4; ++i)
        l.diffusers[i] = (int) std::ceil (diffusers[i] * rate / 48000.0);
    for (size_t k = 0; k < 8; ++k)
        l.lines[k] = (int) std::ceil (lines[k] * rate / 48000.0);
    for (size_t t = 0; t < 11; ++t)
    {
        l.left[t] = (int) std::lround ((double) left[t] * rate / 1000.0);
        l.right[t] = (int) std::lround ((double) right[t] * rate / 1000.0);
    }
    return l;
}
const Layout layout22k = layoutAt (22050.0);
const Layout layout96k = layoutAt (96000.0);

// Gain t belongs to tap t of the offsets in Layout, so a change of order has to be made in both
// places.
constexpr double gainsLeft[11] { 0.62, -0.48, 0.41, -0.36, 0.31, 0.27, -0.23, 0.2, -0.17, 0.15, -0.12 };
constexpr double gainsRight[11] { 0.58, 0.5, -0.43, 0.35, -0.3, 0.28, -0.24, -0.19, 0.17, -0.14, 0.13 };
// The left and right signs agree on four of the eight lines and differ on the other four, so the
// two outputs are different mixes of the same network.
constexpr double signsLeft[8] { 1, 1, -1, 1, -1, 1, 1, -1 };
constexpr double signsRight[8] { 1, -1, 1, 1, 1, -1, 1, -1 };
constexpr double signsIn[8] { 1, -1, 1, 1, -1, 1, -1, -1 };

// Independent double-precision model of the chamber. Constructed settled; `retarget` moves the
// filters and damping amounts at once, glides level, diffusion and pre-delay linearly and the
// line gains exponentially (50 ms time constant).
class ChamberModel
{
public:
    // The early ring has to hold the longest tap plus one: 78.9 ms at 96 kHz is 7574 samples, so
    // 8000 is enough there but would not be at 192 kHz. The pre-delay ring has a few samples
    // beyond 200 ms.
    ChamberModel (double rate, const Layout& l, const Settings& s) : fs (rate), lay (l), early (8000), preDelay ((size_t) (0.2 * rate) + 8)
    {
        for (size_t i = 0; i < 4; ++i)
            diff[i] = Ring ((size_t) l.diffusers[i]);
        for (size_t k = 0; k < 8; ++k)
            net[k] = Ring ((size_t) l.lines[k]);
        levelGlide.length = (int) std::floor (0.02 * rate);
        diffusionGlide.length = (int) std::floor (0.05 * rate);
        preDelayGlide.length = (int) std::floor (0.04 * rate);
        // Per-sample factor that leaves 1/e of the distance after 50 ms, about 0.99958 at 48 kHz.
        // Unlike the linear glides this one has no fixed end.
        gainGlide = std::exp (-1.0 / (0.05 * rate));
        retarget (s, true);
    }

    void retarget (const Settings& s, bool snap = false)
    {
        const auto n = normalise (s);
        for (size_t k = 0; k < 8; ++k)
        {
            // Each line's loss in dB is proportional to its length, so all lines fade equally fast
            // per second. For 1213 samples at 48 kHz and a decay of 2 s the exponent is -3 * 1213
            // / 96000 = -0.0379, which gives a gain of 0.9164.
            target[k] = std::pow (10.0, -3.0 * lay.lines[k] / (fs * (0.3 + 5.7 * n.decay)));
            if (snap)
                gain[k] = target[k];
        }
        diffusionGlide.set (n.diffusion, snap);
        preDelayGlide.set (200.0f * n.preDelay, snap);
        // The level is used as given, without a limit, so settings compared with this model must
        // not go below the -40 dB floor that the unit is tested for.
        levelGlide.set (std::pow (10.0f, s.levelDb / 20.0f), snap);
        hiAmt = 0.75 * n.highDamping;
        loAmt = 0.75 * n.lowDamping;
        // More high damping lowers this cutoff from 18000 to 700 Hz, and more low damping raises
        // the next from 50 to 500 Hz. At zero damping the amounts above are zero too, so the
        // filters then have no effect.
        hiC = lowPassCoefficient (18000.0 - 17300.0 * n.highDamping, fs);
        loC = lowPassCoefficient (50.0 + 450.0 * n.lowDamping, fs);
        lpC = lowPassCoefficient (2000.0 + 10000.0 * n.lowPass, fs);
        hpA = highPassCoefficient (20.0 + 1180.0 * n.highPass, fs);
    }

    std::pair<double, double> step (double inL, double inR)
    {
        level = levelGlide.next();
        d = 0.7 * diffusionGlide.next();
        // The cast cuts the pre-delay to whole samples: 13.7 ms at 44.1 kHz is 604.17 and becomes
        // 604. A gliding pre-delay therefore moves in steps of one sample.
        preDelaySamples = (int) (fs * (double) preDelayGlide.next() * 0.001);

        const double x = 0.5 * (inL + inR);
        preDelay.write (x);
        // The ring has just taken x, so position 1 is the newest sample and a delay of n samples
        // is read at n + 1.
        const double p = preDelaySamples == 0 ? x : preDelay.at (preDelaySamples + 1);
        const double h = hpA * (p + hpOut - hpIn);
        hpIn = p;
        hpOut = h;
        lp += (1 - lpC) * (h - lp);

        early.write (lp);
        double erL = 0, erR = 0;
        for (int t = 0; t < 11; ++t)
        {
            erL += gainsLeft[t] * early.at (lay.left[(size_t) t] + 1);
            erR += gainsRight[t] * early.at (lay.right[(size_t) t] + 1);
        }

        double u = lp;
        for (auto& r : diff)
        {
            // All-pass whose delay is the whole ring, read before the write replaces the oldest
            // sample. With zero diffusion d is 0 and the stage is a plain delay; otherwise -d * u
            // of the input passes at once.
            const double z = r.at ((long) r.data.size());
            const double w = u + d * z;
            r.write (w);
            u = z - d * w;
        }

        double tapL = 0, tapR = 0, v[8];
        for (size_t k = 0; k < 8; ++k)
        {
            // All eight lines are read before the first is written, because each new input depends
            // on every old output through the matrix. The output taps take y before damping and
            // gain.
            const double y = net[k].at ((long) net[k].data.size());
            tapL += signsLeft[k] * y;
            tapR += signsRight[k] * y;
            hs[k] += (1 - hiC) * (y - hs[k]);
            double t = y + hiAmt * (hs[k] - y);
            ls[k] += (1 - loC) * (t - ls[k]);
            gain[k] = target[k] + (gain[k] - target[k]) * gainGlide;
            v[k] = gain[k] * (t - loAmt * ls[k]);
        }
        // Hadamard by its matrix: entry (r, c) is (-1)^popcount(r & c).
        double mixed[8];
        for (int r = 0; r < 8; ++r)
        {
            // The parity of the shared bits gives the sign: r = 3 and c = 5 share one bit, so that
            // entry is -1. Dividing by the square root of 8 makes the matrix orthogonal, so mixing
            // keeps the energy and the decay comes from the gains and damping alone.
            mixed[r] = 0;
            for (int c = 0; c < 8; ++c)
                mixed[r] += ((__builtin_popcount ((unsigned) (r & c)) & 1) ? -1.0 : 1.0) * v[c];
            mixed[r] /= std::sqrt (8.0);
        }
        const double inj = 0.25 * (erL + erR) + 0.5 * u;
        for (size_t k = 0; k < 8; ++k)
            net[k].write (signsIn[k] * inj + mixed[k]);

        return { level * (0.46 * tapL + 0.85 * erL), level * (0.46 * tapR + 0.85 * erR) };
    }

private:
    struct Glide
    {
        float current = 0, target = 0, step = 0;
        int left = 0, length = 0;
        // Starts a ramp from wherever the value stands now. Setting the same target again leaves a
        // running ramp alone instead of restarting it, and snap ends it on the spot.
        void set (float t, bool snap)
        {
            if (snap || length <= 0)
            {
                current = target = t;
                left = 0;
            }
            else if (t != target)
            {
                target = t;
                left = length;
                step = (target - current) / (float) length;
            }
        }
        float next()
        {
            if (left <= 0)
                return target;
            // The last step returns the target itself, so the rounding of the added steps does not
            // stay in the value. From 0 to 1 with a length of 4 the results are 0.25, 0.5, 0.75
            // and 1.
            current = --left == 0 ? target : current + step;
            return current;
        }
    };

    double fs;
    Layout lay;
    Ring early, preDelay;
    std::array<Ring, 4> diff;
    std::array<Ring, 8> net;
    std::array<double, 8> gain {}, target {}, hs {}, ls {};
    Glide levelGlide, diffusionGlide, preDelayGlide;
    double gainGlide, d = 0, hiAmt, loAmt, hiC, loC, lpC, hpA, level = 0, hpIn = 0, hpOut = 0, lp = 0;
    int preDelaySamples = 0;
};

// Holds a unit that is prepared, given its settings and then reset, so the first rendered sample
// already uses them. Later calls of set leave the ramps running, which the glide tests depend on.
// The level is passed in dB without a limit, so the floor test meets the unit's own.
struct Chamber
{
    tamborn64::ChamberReverb reverb;

    Chamber (double rate, const Settings& s, int channels = 2)
    {
        reverb.prepare ({ rate, 512, (juce::uint32) channels });
        set (s);
        reverb.reset(); // settle the ramps and decay gains
    }
    void set (const Settings& s, bool enabled = true)
    {
        const auto n = normalise (s);
        reverb.setParameters (enabled, n.decay, n.highDamping, n.lowDamping, n.diffusion, n.highPass, n.lowPass,
                              n.preDelay, s.levelDb);
    }
    void render (juce::AudioBuffer<float>& buffer, int block)
    {
        testhelpers::renderInBlocks (buffer, block, [this] (juce::dsp::AudioBlock<float>& b) { reverb.process (b); });
    }
};

// The output is dry plus wet, so taking 1 off sample 0 of a unit impulse leaves the wet part,
// provided the dry path has a gain of one.
juce::AudioBuffer<float> wetImpulseResponse (Chamber& chamber, int length, int block = 128)
{
    auto buffer = testhelpers::makeImpulse (2, length);
    chamber.render (buffer, block);
    for (int ch = 0; ch < 2; ++ch)
        buffer.setSample (ch, 0, buffer.getSample (ch, 0) - 1.0f);
    return buffer;
}
} // namespace

TEST (ChamberReverbTests, LineLengthsAndTapsAt44k)
{
    Chamber chamber (44100.0, Settings());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (chamber.reverb.getDiffuserLength (i), layout44k.diffusers[i]) << i;
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ (chamber.reverb.getDelayLength (k), layout44k.lines[k]) << k;
    for (size_t t = 0; t < 11; ++t)
    {
        EXPECT_EQ (chamber.reverb.getLeftTapOffset (t), layout44k.left[t]) << t;
        EXPECT_EQ (chamber.reverb.getRightTapOffset (t), layout44k.right[t]) << t;
    }
}

TEST (ChamberReverbTests, DecayGainsOfShortestAndLongestLinesAt48k)
{
    Chamber chamber (48000.0, undamped (2.0f));
    EXPECT_NEAR (chamber.reverb.getDecayTarget (0), 0.9164f, 5.0e-5f);
    EXPECT_NEAR (chamber.reverb.getDecayTarget (7), 0.8505f, 5.0e-5f);
}

TEST (ChamberReverbTests, MatchesIndependentModelAtBothRatesStereoAndBlockSizes)
{
    struct Case { double rate; const Layout* layout; int block; Settings settings; };
    Settings defaults;
    Settings open = undamped (5.0f);
    open.diffusionPercent = 100.0f;
    open.highPassHz = 20.0f;
    open.lowPassHz = 12000.0f;
    open.preDelayMs = 13.7f;
    Settings damped;
    damped.dampingHighHz = 900.0f;
    damped.dampingLowHz = 480.0f;
    damped.diffusionPercent = 0.0f;
    damped.levelDb = -6.0f;
    // Single samples and block lengths that are no multiple of anything the unit works in.
    const Case cases[] = { { 44100.0, &layout44k, 64, defaults }, { 48000.0, &layout48k, 512, defaults },
                           { 44100.0, &layout44k, 128, open }, { 48000.0, &layout48k, 37, damped },
                           { 22050.0, &layout22k, 1, open }, { 22050.0, &layout22k, 300, defaults },
                           { 96000.0, &layout96k, 1000, damped } };
    for (const auto& c : cases)
    {
        const int length = (int) c.rate;
        Chamber chamber (c.rate, c.settings);
        juce::AudioBuffer<float> buffer (2, length);
        juce::Random random (3);
        // Each case lasts one second: 2000 samples of noise, different in the two channels, then
        // silence, so the ringing tail is compared as well as the onset.
        for (int i = 0; i < length; ++i)
        {
            buffer.setSample (0, i, i < 2000 ? random.nextFloat() - 0.5f : 0.0f);
            buffer.setSample (1, i, i < 2000 ? 0.3f * (random.nextFloat() - 0.5f) : 0.0f);
        }
        juce::AudioBuffer<float> input (buffer);
        chamber.render (buffer, c.block);

        ChamberModel model (c.rate, *c.layout, c.settings);
        double worst = 0.0, largest = 0.0;
        compareWet (buffer, input, model, 0, length, worst, largest);
        // Two silent outputs would agree perfectly, so a real peak is required first. The limit
        // below is absolute up to a peak of 1 and relative above it: at a peak of 3 it is 0.0003.
        EXPECT_GT (largest, 0.05) << c.rate;
        EXPECT_LT (worst, 1.0e-4 * std::max (1.0, largest)) << "rate " << c.rate << " block " << c.block;
    }
}

// Every setting changed at once while the network rings: level, diffusion and pre-delay glide
// over 20, 50 and 40 ms, the line gains approach their new targets with a 50 ms time constant.
TEST (ChamberReverbTests, ChangedSettingsGlideOverTheirOwnTimes)
{
    Settings before;
    Settings after;
    after.decaySeconds = 0.7f;
    after.dampingHighHz = 2500.0f;
    after.dampingLowHz = 400.0f;
    after.diffusionPercent = 20.0f;
    after.highPassHz = 300.0f;
    after.lowPassHz = 9000.0f;
    after.preDelayMs = 30.0f;
    after.levelDb = -9.0f;

    const double rate = 48000.0;
    Chamber chamber (rate, before);
    ChamberModel model (rate, layout48k, before);
    const auto [worst, largest] = compareAcrossAChange (chamber, model, after, 23);
    EXPECT_GT (largest, 0.05);
    EXPECT_LT (worst, 1.0e-4 * std::max (1.0, largest));
}

// A pre-delay gliding to 0 ms ends on the direct path; full diffusion and a higher level at the
// same time, at another rate.
TEST (ChamberReverbTests, PreDelayGlidingToZeroEndsOnTheDirectPath)
{
    Settings before;
    // 3 ms at 22.05 kHz is 66.15 samples, which shrink by 0.075 a sample over 882 samples. In the
    // model the last 13 steps before the end are already cut to zero, so the switch to the direct
    // path happens while the glide still runs.
    before.preDelayMs = 3.0f;
    Settings after = before;
    after.preDelayMs = 0.0f;
    after.diffusionPercent = 100.0f;
    after.levelDb = 4.0f;

    const double rate = 22050.0;
    Chamber chamber (rate, before);
    ChamberModel model (rate, layout22k, before);
    const auto [worst, largest] = compareAcrossAChange (chamber, model, after, 9);
    EXPECT_GT (largest, 0.05);
    EXPECT_LT (worst, 1.0e-4 * std::max (1.0, largest));
}

TEST (ChamberReverbTests, FirstWetSamplesOfBothSides)
{
    struct Case { double rate; int left; double leftValue; int right; double rightValue; };
    const Case cases[] = { { 44100.0, 313, 0.26475, 366, 0.24767 }, { 48000.0, 341, 0.24985, 398, 0.23373 } };
    for (const auto& c : cases)
    {
        Settings s;
        s.preDelayMs = 0.0f;
        Chamber chamber (c.rate, s);
        // The 1000 samples end before the shortest network line, 1115 at 44.1 kHz, can sound, so
        // only early taps are heard.
        const auto wet = wetImpulseResponse (chamber, 1000);
        EXPECT_EQ (testhelpers::firstAbove (wet.getReadPointer (0), 1000), c.left) << c.rate;
        EXPECT_EQ (testhelpers::firstAbove (wet.getReadPointer (1), 1000), c.right) << c.rate;
        // Band high-pass then low-pass on the first sample, the first tap's gain, the early output gain.
        const double band = highPassCoefficient (100.0, c.rate) * (1.0 - lowPassCoefficient (5000.0, c.rate));
        // The impulse averages to 1, the high-pass lets its coefficient through and the low-pass
        // scales that, so the first tap is a plain product. It has no level factor and names 100
        // and 5000 Hz, so it relies on the default settings being 0 dB and those cutoffs.
        EXPECT_NEAR (0.85 * 0.62 * band, c.leftValue, 1.0e-5);
        EXPECT_NEAR (0.85 * 0.58 * band, c.rightValue, 1.0e-5);
        EXPECT_NEAR (wet.getSample (0, c.left), 0.85 * 0.62 * band, 1.0e-6);
        EXPECT_NEAR (wet.getSample (1, c.right), 0.85 * 0.58 * band, 1.0e-6);
    }
}

TEST (ChamberReverbTests, SchroederDecayTimesWithDampingOutOfTheWay)
{
    struct Case { float decay; double expected; };
    const Case cases[] = { { 2.0f, 2.00 }, { 6.0f, 5.99 }, { 0.3f, 0.30 } };
    for (const auto& c : cases)
    {
        Chamber chamber (48000.0, undamped (c.decay));
        // At least 2 s, otherwise twice the decay time, so 12 s for the 6 s case; a response cut
        // short would distort the end of the decay curve.
        const int length = (int) (48000.0 * std::max (2.0, 2.0 * c.decay));
        const auto wet = wetImpulseResponse (chamber, length, 512);
        const double t60 = testhelpers::schroederT60 (wet.getReadPointer (0), length, 48000.0);
        std::printf ("chamber T60 %.1f s: %.4f s\n", c.decay, t60);
        EXPECT_NEAR (t60, c.expected, 0.03 * c.expected) << c.decay;
    }
}

TEST (ChamberReverbTests, EveryEnableStartsFromSilence)
{
    Chamber chamber (48000.0, Settings());
    auto burst = testhelpers::makeImpulse (2, 9600);
    chamber.render (burst, 128);

    // Off: the block is untouched.
    chamber.set (Settings(), false);
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    chamber.render (silence, 128);
    EXPECT_EQ (testhelpers::peak (silence.getReadPointer (0), 0, 4800), 0.0);

    // On again: nothing of the old tail.
    chamber.set (Settings(), true);
    // No reset is called between the two switches, so the old tail has to be dropped by the unit
    // itself.
    silence.clear();
    chamber.render (silence, 128);
    EXPECT_EQ (testhelpers::peak (silence.getReadPointer (0), 0, 4800), 0.0);
    EXPECT_EQ (testhelpers::peak (silence.getReadPointer (1), 0, 4800), 0.0);

    // And a fresh impulse gives exactly the first response again.
    Chamber fresh (48000.0, Settings());
    auto a = testhelpers::makeImpulse (2, 9600);
    auto b = testhelpers::makeImpulse (2, 9600);
    chamber.render (a, 128);
    fresh.render (b, 128);
    // Both units run the same code on the same blocks, so equality is exact. ASSERT stops at the
    // first mismatch instead of reporting thousands.
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
}

TEST (ChamberReverbTests, MonoBlockGetsTheAverageOfBothSides)
{
    // Averaging two equal channels gives the single channel back, so both units are fed the same
    // signal and what can differ is how the wet pair is folded into one output.
    Chamber stereo (48000.0, Settings(), 2), mono (48000.0, Settings(), 1);
    auto two = testhelpers::makeSine (2, 6000, 48000.0, 330.0, 0.5f);
    juce::AudioBuffer<float> one (1, 6000);
    one.copyFrom (0, 0, two, 0, 0, 6000);
    stereo.render (two, 128);
    mono.render (one, 128);
    const auto dry = testhelpers::makeSine (1, 6000, 48000.0, 330.0, 0.5f);
    double worst = 0.0;
    for (int i = 0; i < 6000; ++i)
    {
        const double l = two.getSample (0, i) - dry.getSample (0, i), r = two.getSample (1, i) - dry.getSample (0, i);
        worst = std::max (worst, std::abs ((one.getSample (0, i) - dry.getSample (0, i)) - 0.5 * (l + r)));
    }
    EXPECT_LT (worst, 1.0e-6);
}

TEST (ChamberReverbTests, LevelFloorIsMinus40dBNotSilence)
{
    Settings loud, quiet;
    loud.levelDb = 0.0f;
    // -100 dB would be a factor of 0.00001, while the expected ratio of 0.01 is -40 dB. Sample 341
    // is the first left tap at 48 kHz without pre-delay.
    quiet.levelDb = -100.0f;
    loud.preDelayMs = quiet.preDelayMs = 0.0f;
    Chamber a (48000.0, loud), b (48000.0, quiet);
    const auto wa = wetImpulseResponse (a, 2000), wb = wetImpulseResponse (b, 2000);
    EXPECT_NEAR (wb.getSample (0, 341) / wa.getSample (0, 341), 0.01, 1.0e-6);
}

TEST (ChamberReverbTests, ExtremeSettingsAndFullScaleNoiseStayFiniteAndBounded)
{
    Settings longest = undamped (6.0f);
    longest.diffusionPercent = 100.0f;
    longest.highPassHz = 20.0f;
    longest.lowPassHz = 12000.0f;
    longest.preDelayMs = 200.0f;
    longest.levelDb = 18.0f;
    Settings shortest;
    shortest.decaySeconds = 0.3f;
    shortest.dampingHighHz = 700.0f;
    shortest.dampingLowHz = 500.0f;
    shortest.diffusionPercent = 0.0f;
    shortest.highPassHz = 1200.0f;
    shortest.lowPassHz = 2000.0f;
    shortest.preDelayMs = 0.0f;
    shortest.levelDb = -40.0f;
    struct Case { double rate; Settings settings; };
    const Case cases[] = { { 48000.0, longest }, { 44100.0, shortest }, { 8000.0, longest }, { 192000.0, longest } };
    for (const auto& c : cases)
    {
        Chamber chamber (c.rate, c.settings);
        const int total = (int) (30.0 * c.rate);
        juce::AudioBuffer<float> buffer (2, 4096);
        juce::Random random (5);
        double worst = 0.0;
        bool finite = true;
        for (int done = 0; done < total; done += 4096)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 4096; ++i)
                    buffer.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);
            chamber.render (buffer, 512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 4096; ++i)
                {
                    // std::max keeps worst when it is compared with a NaN, so a NaN would not show
                    // in the peak; this flag catches it.
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
                    worst = std::max (worst, (double) std::abs (buffer.getSample (ch, i)));
                }
        }
        EXPECT_TRUE (finite) << c.rate;
        EXPECT_LT (worst, 200.0) << c.rate;
        std::printf ("chamber noise peak at %.0f Hz: %.2f\n", c.rate, worst);
    }
}

TEST (ChamberReverbTests, PreDelayDelaysTheFirstReflectionBySamplesOfItsTime)
{
    struct Case { double rate; float ms; int first; };
    // First left tap 341 samples at 48 kHz, 313 at 44.1 kHz; 200 ms is the longest pre-delay.
    const Case cases[] = { { 48000.0, 200.0f, 9600 + 341 }, { 48000.0, 80.0f, 3840 + 341 }, { 44100.0, 200.0f, 8820 + 313 } };
    // Pre-delay and first tap add up: 80 ms at 48 kHz is 3840, plus 341 makes 4181. The latest
    // arrival, 9941, still lies within the 12000 samples rendered.
    for (const auto& c : cases)
    {
        Settings s;
        s.preDelayMs = c.ms;
        Chamber chamber (c.rate, s);
        const auto wet = wetImpulseResponse (chamber, 12000);
        EXPECT_EQ (testhelpers::firstAbove (wet.getReadPointer (0), 12000), c.first) << c.rate << " " << c.ms;
    }
}

TEST (ChamberReverbTests, NonFiniteInputsKeepTheLastSettings)
{
    Chamber a (48000.0, Settings()), b (48000.0, Settings());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The wrapper has already given b valid settings, so there is something to keep. Exact
    // equality with the untouched twin also rules out a ramp that merely returns to the old
    // values.
    b.reverb.setParameters (true, nan, nan, nan, nan, nan, nan, nan, nan);
    auto x = testhelpers::makeImpulse (2, 20000), y = testhelpers::makeImpulse (2, 20000);
    a.render (x, 128);
    b.render (y, 128);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ (x.getSample (0, i), y.getSample (0, i)) << i;
}
