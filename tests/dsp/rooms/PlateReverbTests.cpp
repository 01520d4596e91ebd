/*
 * Tests the plate reverb by running it beside a double-precision model of the same tank and by
 * checking figures that can be worked out by hand. Both take the same settings and start with
 * their ramps settled; the unit renders buffers in place, the model goes sample by sample, and the
 * wet parts are compared. At zero diffusion the diffusing all-passes become plain delays, which
 * makes exact arrival times and first values predictable. The decay tests measure the rendered
 * response, because the modulated tank loses more than its loop gain alone. Others cover mono
 * output, the tail kept while disabled and NaN parameters.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/rooms/PlateReverb.h"
#include "dsp/rooms/ReverbTestSupport.h"

#include <cmath>

using namespace reverbtest;

namespace
{
// Line lengths at 44.1 kHz as the design lists them (tank feed 0-6, early 7-13, tank 14-21).
constexpr std::array<int, 22> lengthsAt44k { 104, 159, 211, 270, 310, 385, 424, 29, 22, 49, 38, 62, 44, 34,
                                             194, 283, 242, 325, 916, 746, 975, 674 };
// The same at 48 kHz, typed again from the design's table rather than taken from the unit.
constexpr std::array<int, 22> lengthsAt48k { 113, 173, 229, 293, 337, 419, 461, 31, 23, 53, 41, 67, 47, 37,
                                             211, 307, 263, 353, 997, 811, 1061, 733 };

// The 48 kHz lengths scaled to another rate and rounded up.
std::array<int, 22> lengthsAt (double rate)
{
    // A length of 113 at 48 kHz becomes 51.9 at 22.05 kHz and is rounded up to 52. Rounding to
    // nearest would put some lines one sample short.
    std::array<int, 22> scaled {};
    for (size_t i = 0; i < scaled.size(); ++i)
        scaled[i] = (int) std::ceil (lengthsAt48k[i] * rate / 48000.0);
    return scaled;
}
const auto lengthsAt22k = lengthsAt (22050.0);
const auto lengthsAt96k = lengthsAt (96000.0);

// Independent double-precision model of the plate. Constructed settled; `retarget` moves the
// filters at once and glides the rest linearly (as a linear juce::SmoothedValue does).
class PlateModel
{
public:
    PlateModel (double rate, const std::array<int, 22>& lengths, const Settings& s) : fs (rate), len (lengths)
    {
        // The 16 spare samples give the modulated reads room: they may reach 8 samples beyond the
        // nominal length and interpolate between neighbours.
        for (size_t i = 0; i < 22; ++i)
            lines[i] = Ring ((size_t) lengths[i] + 16);
        preDelay = Ring ((size_t) std::ceil (0.2 * rate) + 4);
        // Glide lengths in seconds: loop gain, low damping, high damping, diffusion, pre-delay, level.
        const double seconds[] = { 0.08, 0.05, 0.05, 0.05, 0.04, 0.02 };
        // The glides are known by position alone, so the order of these times, of the targets in
        // retarget and of the numbered reads in step must change together.
        for (size_t i = 0; i < glides.size(); ++i)
            glides[i].length = (int) std::floor (seconds[i] * rate);
        retarget (s, true);
        // Phase step in radians per sample, so one turn takes about 2.2 s at any rate. The depth
        // grows with the rate to stay the same in time: 0.6 samples at 48 kHz, 1.2 at 96 kHz.
        lfoStep = 2.8274333f / (float) rate;
        modDepth = 0.6 * rate / 48000.0;
    }

    void retarget (const Settings& s, bool snap = false)
    {
        const auto n = normalise (s);
        const double t60 = 0.3 + 5.7 * n.decay;
        double tankLength = 0;
        for (size_t i = 14; i < 22; ++i)
            tankLength += len[i];
        // The level is not limited here, while Plate::set clamps it to -40 to 18 dB, so settings
        // used for a comparison must lie in that range.
        const float targets[] = { (float) std::min (std::pow (10.0, -3.0 * tankLength * 0.5 / (fs * t60)), 0.9995),
                                  n.lowDamping, n.highDamping, n.diffusion, 200.0f * n.preDelay,
                                  std::pow (10.0f, s.levelDb / 20.0f) };
        for (size_t i = 0; i < glides.size(); ++i)
            glides[i].set (targets[i], snap);
        hpA = highPassCoefficient (20.0 + 1180.0 * n.highPass, fs);
        lpC = lowPassCoefficient (2000.0 + 10000.0 * n.lowPass, fs);
        hiC = lowPassCoefficient (18000.0 - 17300.0 * n.highDamping, fs);
        loC = lowPassCoefficient (50.0 + 450.0 * n.lowDamping, fs);
    }

    // One stereo sample in, wet left and right out.
    std::pair<double, double> step (double inL, double inR)
    {
        loopGain = glides[0].next();
        lo = glides[1].next();
        hi = glides[2].next();
        G = std::min (0.625, 0.625 * glides[3].next());
        preDelaySamples = std::min ((float) (fs * (double) glides[4].next() * 0.001), (float) (0.2 * fs));
        level = glides[5].next();

        const double x = 0.5 * (inL + inR);
        // The read comes before the write, so one sample is the shortest delay the ring can give,
        // and anything below it takes x directly. The delay keeps its fraction, so a glide moves
        // smoothly rather than in whole samples.
        double d = preDelaySamples < 1.0f ? x : preDelay.read (preDelaySamples);
        preDelay.write (x);

        double e = d;
        // Early path: six all-passes, then low-pass and high-pass. The right side passes one more
        // all-pass, so with zero diffusion at 48 kHz it starts after 299 samples and the left
        // after 262.
        for (size_t l = 7; l <= 12; ++l)
            e = allPass (l, e, G);
        earlyLp = (1 - lpC) * e + lpC * earlyLp;
        const double earlyLeft = highPass (earlyHp, earlyLp);
        const double earlyRight = allPass (13, earlyLeft, G);

        double f = d;
        for (size_t l = 0; l <= 5; ++l)
            f = allPass (l, f, G);
        feedLp = (1 - lpC) * f + lpC * feedLp;
        const double feed0 = highPass (feedHp, feedLp);
        const double feed1 = allPass (6, feed0, G);

        // The phase is used before it advances, so the first sample is read without an offset.
        // Taking off one turn keeps the phase small, where a float still resolves the tiny step.
        const double mod = std::sin ((double) phase) * modDepth;
        phase += lfoStep;
        if (phase >= juce::MathConstants<float>::twoPi)
            phase -= juce::MathConstants<float>::twoPi;

        // First half of the tank: all-pass, modulated delay, damping, all-pass, delay. fb0 carries
        // the other half's output from the previous sample, which joins the two halves into one
        // loop.
        const double in18 = allPass (14, feed0 + fb0, 0.53125);
        // The limits keep the read at least one sample back and within the spare room of the ring.
        // The second half subtracts mod, so one delay grows while the other shrinks.
        double t0 = lines[18].read (std::min (std::max (len[18] + mod, 1.0), len[18] + 8.0));
        lines[18].write (in18);
        t0 = damp (t0, hiState0, loState0);
        const double in19 = allPass (15, t0, 0.53125);
        const double out0 = lines[19].read (len[19]);
        lines[19].write (in19);

        const double in20 = allPass (16, feed1 + fb1, 0.53125);
        double t1 = lines[20].read (std::min (std::max (len[20] - mod, 1.0), len[20] + 8.0));
        lines[20].write (in20);
        t1 = damp (t1, hiState1, loState1);
        const double in21 = allPass (17, t1, 0.53125);
        const double out1 = lines[21].read (len[21]);
        lines[21].write (in21);

        // The outputs cross over, the second half feeding the first and the reverse. Both are set
        // after both halves have run, so each crossing costs one more sample of delay.
        fb0 = out1 * loopGain;
        fb1 = out0 * loopGain;

        return { level * (0.7 * out0 + t0 + 0.2 * out1 + 0.35 * earlyLeft),
                 level * (0.7 * out1 + t1 + 0.2 * out0 + 0.35 * earlyRight) };
    }

private:
    struct Glide
    {
        float current = 0, target = 0, step = 0;
        int left = 0, length = 0;
        // A new target gets the full ramp length from the current value, even in the middle of a
        // ramp; the same target again changes nothing.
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
            current = --left == 0 ? target : current + step;
            return current;
        }
    };
    std::array<Glide, 6> glides;

    // Reading before writing makes the delay exactly len[l]. The result is z - c * (in + c * z),
    // so -c * in comes through at once and the rest later; with c at 0 only the delayed sample is
    // left.
    double allPass (size_t l, double in, double c)
    {
        const double z = lines[l].read (len[l]);
        const double w = in + c * z;
        lines[l].write (w);
        return z - c * w;
    }
    double highPass (std::array<double, 2>& st, double x) const
    {
        // st[0] is the previous input and st[1] the previous output, so both may be replaced only
        // after y is computed.
        const double y = hpA * (st[1] + x - st[0]);
        st[0] = x;
        st[1] = y;
        return y;
    }
    double damp (double t, double& hs, double& ls) const
    {
        // Runs once per tank half on each pass. At full damping, content far above the high cutoff
        // or far below the low one keeps about a quarter of its level. With both amounts at 0 the
        // sample returns unchanged, but the states keep following it, so damping can glide in
        // later without a jump.
        hs = (1 - hiC) * t + hiC * hs;
        t += 0.75 * hi * (hs - t);
        ls = (1 - loC) * t + loC * ls;
        return t - 0.75 * lo * ls;
    }

    double fs;
    std::array<int, 22> len;
    std::array<Ring, 22> lines;
    Ring preDelay;
    double loopGain, G, hi, lo, level, hpA, lpC, hiC, loC, modDepth;
    float preDelaySamples, lfoStep, phase = 0.0f;
    double earlyLp = 0, feedLp = 0, hiState0 = 0, loState0 = 0, hiState1 = 0, loState1 = 0, fb0 = 0, fb1 = 0;
    std::array<double, 2> earlyHp {}, feedHp {};
};

// Brings the unit to the state in which the model starts: prepared, cleared, given its settings
// and reset again so that no ramp is running. Settings passed to set after that do glide.
struct Plate
{
    tamborn64::PlateReverb reverb;

    Plate (double rate, const Settings& s, int channels = 2, int maxBlock = 512)
    {
        reverb.prepare ({ rate, (juce::uint32) maxBlock, (juce::uint32) channels });
        reverb.reset();
        set (s);
        reverb.reset(); // settle every ramp on the new targets
    }
    void set (const Settings& s)
    {
        // The unit takes the level as a linear gain, so the dB value is limited and converted
        // here: -40 to 18 dB becomes 0.01 to about 7.94.
        const auto n = normalise (s);
        reverb.setParameters (n.decay, n.highDamping, n.lowDamping, n.diffusion, n.highPass, n.lowPass, n.preDelay,
                              std::pow (10.0f, juce::jlimit (-40.0f, 18.0f, s.levelDb) / 20.0f));
    }
    void render (juce::AudioBuffer<float>& buffer, int block)
    {
        testhelpers::renderInBlocks (buffer, block, [this] (juce::dsp::AudioBlock<float>& b) { reverb.process (b); });
    }
};

// The wet part of a unit impulse on both inputs (the dry impulse removed from sample 0).
juce::AudioBuffer<float> wetImpulseResponse (Plate& plate, int length, int block = 128)
{
    auto buffer = testhelpers::makeImpulse (2, length);
    plate.render (buffer, block);
    for (int ch = 0; ch < 2; ++ch)
        buffer.setSample (ch, 0, buffer.getSample (ch, 0) - 1.0f);
    return buffer;
}

// First wet sample through the early chain with plain delays: band-limit low-pass then high-pass
// on the first sample, times the early output tap.
double firstEarlyValue (double rate, double highPassHz, double lowPassHz)
{
    // Holds for zero diffusion and an impulse on both inputs, whose average is 1. At 48 kHz with
    // 100 and 5000 Hz the product is 0.16593.
    return 0.35 * (1.0 - lowPassCoefficient (lowPassHz, rate)) * highPassCoefficient (highPassHz, rate);
}
} // namespace

TEST (PlateReverbTests, MatchesIndependentModelAtBothRatesStereoAndBlockSizes)
{
    struct Case { double rate; const std::array<int, 22>* lengths; int block; Settings settings; };
    Settings defaults;
    Settings bright = undamped (4.0f);
    bright.diffusionPercent = 100.0f;
    bright.highPassHz = 20.0f;
    bright.lowPassHz = 12000.0f;
    bright.preDelayMs = 13.7f;
    Settings damped;
    damped.dampingHighHz = 900.0f;
    damped.dampingLowHz = 480.0f;
    damped.diffusionPercent = 30.0f;
    damped.levelDb = -6.0f;

    // Single samples and block lengths that are no multiple of anything the unit works in.
    const Case cases[] = { { 44100.0, &lengthsAt44k, 64, defaults }, { 48000.0, &lengthsAt48k, 512, defaults },
                           { 44100.0, &lengthsAt44k, 128, bright }, { 48000.0, &lengthsAt48k, 37, damped },
                           { 22050.0, &lengthsAt22k, 1, bright }, { 96000.0, &lengthsAt96k, 1000, defaults } };
    for (const auto& c : cases)
    {
        const int length = (int) c.rate; // one second
        Plate plate (c.rate, c.settings);
        juce::AudioBuffer<float> buffer (2, length);
        juce::Random random (7);
        for (int i = 0; i < length; ++i)
        {
            // A burst of noise, then silence so the tank's tail is compared too.
            buffer.setSample (0, i, i < 2000 ? random.nextFloat() - 0.5f : 0.0f);
            buffer.setSample (1, i, i < 2000 ? 0.5f * (random.nextFloat() - 0.5f) : 0.0f);
        }
        juce::AudioBuffer<float> input (buffer);
        plate.render (buffer, c.block);

        PlateModel model (c.rate, *c.lengths, c.settings);
        double worst = 0.0, largest = 0.0;
        compareWet (buffer, input, model, 0, length, worst, largest);
        // Silence on both sides would pass the error limit, so the wet signal must first show a
        // real peak.
        EXPECT_GT (largest, 0.05) << c.rate;
        EXPECT_LT (worst, 1.0e-4 * std::max (1.0, largest)) << "rate " << c.rate << " block " << c.block;
    }
}

// Every setting changed at once in the middle of the sound: the filters move at once, the loop
// gain glides over 80 ms, the damping amounts and diffusion over 50 ms, the pre-delay over 40 ms
// and the level over 20 ms.
TEST (PlateReverbTests, ChangedSettingsGlideOverTheirOwnRampLengths)
{
    Settings before;
    Settings after;
    after.decaySeconds = 0.8f;
    after.dampingHighHz = 2500.0f;
    after.dampingLowHz = 400.0f;
    after.diffusionPercent = 20.0f;
    after.highPassHz = 300.0f;
    after.lowPassHz = 9000.0f;
    after.preDelayMs = 30.0f;
    after.levelDb = -9.0f;

    const double rate = 48000.0;
    Plate plate (rate, before);
    PlateModel model (rate, lengthsAt48k, before);
    const auto [worst, largest] = compareAcrossAChange (plate, model, after, 21);
    EXPECT_GT (largest, 0.05);
    EXPECT_LT (worst, 1.0e-4 * std::max (1.0, largest));
}

// A pre-delay gliding all the way to 0 ms ends below one sample, where the mono sum goes straight
// on; longer decay and full diffusion at the same time, at another rate.
TEST (PlateReverbTests, PreDelayGlidingToZeroEndsOnTheDirectPath)
{
    Settings before;
    before.preDelayMs = 3.0f;
    Settings after = before;
    after.preDelayMs = 0.0f;
    after.decaySeconds = 6.0f;
    after.diffusionPercent = 100.0f;

    const double rate = 22050.0;
    // 3 ms is 66.15 samples here, falling to 0 over 882 samples by 0.075 each. The last 13 steps
    // before the end therefore lie between 0 and 1, where the model already takes the undelayed
    // sum.
    Plate plate (rate, before);
    PlateModel model (rate, lengthsAt22k, before);
    const auto [worst, largest] = compareAcrossAChange (plate, model, after, 5);
    EXPECT_GT (largest, 0.05);
    EXPECT_LT (worst, 1.0e-4 * std::max (1.0, largest));
}

TEST (PlateReverbTests, FirstWetSampleThroughPlainEarlyDelays)
{
    struct Case { double rate; int left, right; double value; };
    const Case cases[] = { { 48000.0, 262, 299, 0.16593 }, { 44100.0, 244, 278, 0.17583 } };
    for (const auto& c : cases)
    {
        Settings s;
        s.diffusionPercent = 0.0f;
        s.preDelayMs = 0.0f;
        Plate plate (c.rate, s);
        const auto wet = wetImpulseResponse (plate, 1000);
        EXPECT_EQ (testhelpers::firstAbove (wet.getReadPointer (0), 1000), c.left) << c.rate;
        EXPECT_EQ (testhelpers::firstAbove (wet.getReadPointer (1), 1000), c.right) << c.rate;
        const double expected = firstEarlyValue (c.rate, 100.0, 5000.0);
        EXPECT_NEAR (expected, c.value, 1.0e-5);
        EXPECT_NEAR (wet.getSample (0, c.left), expected, 1.0e-6);
        EXPECT_NEAR (wet.getSample (1, c.right), expected, 1.0e-6);
    }
}

TEST (PlateReverbTests, ImpulseOnLeftOnlyFeedsHalfTheMonoSum)
{
    Settings s;
    s.diffusionPercent = 0.0f;
    s.preDelayMs = 0.0f;
    Plate plate (48000.0, s);
    auto buffer = testhelpers::makeImpulse (2, 400);
    // Clearing the right input halves the mono sum and also removes the dry impulse from that
    // side, so its first wet sample can be searched for without taking anything off.
    buffer.clear (1, 0, 400);
    plate.render (buffer, 64);
    EXPECT_NEAR (buffer.getSample (0, 262), 0.5 * firstEarlyValue (48000.0, 100.0, 5000.0), 1.0e-6);
    EXPECT_EQ (testhelpers::firstAbove (buffer.getReadPointer (1), 400), 299);
}

TEST (PlateReverbTests, PreDelayOf80msMovesTheFirstWetSample)
{
    struct Case { float diffusion; int first; };
    // Diffusers pass part of their input at once, so with diffusion the first wet sample is the
    // pre-delay itself; as plain delays they add the early chain's 262 samples.
    const Case cases[] = { { 75.0f, 3840 }, { 0.0f, 3840 + 262 }, { 100.0f, 3840 } };
    // Each early all-pass lets -G of its input through at once. At 75 percent G is 0.46875, and
    // six stages leave about 0.0106 of the impulse, positive because the six signs cancel.
    for (const auto& c : cases)
    {
        Settings s;
        s.preDelayMs = 80.0f;
        s.diffusionPercent = c.diffusion;
        Plate plate (48000.0, s);
        const auto wet = wetImpulseResponse (plate, 5000);
        EXPECT_EQ (testhelpers::firstAbove (wet.getReadPointer (0), 5000), c.first) << c.diffusion;
    }
}

TEST (PlateReverbTests, LoopGainFromDecayTimeAt48k)
{
    struct Case { float decay; float gain; };
    const Case cases[] = { { 2.0f, 0.8433f }, { 6.0f, 0.9448f }, { 0.3f, 0.3211f } };
    for (const auto& c : cases)
    {
        Plate plate (48000.0, undamped (c.decay));
        // Tank length: half the eight tank lines, 2368 samples.
        const double expected = std::pow (10.0, -3.0 * 2368.0 / (48000.0 * c.decay));
        EXPECT_NEAR (plate.reverb.getLoopGainTarget(), expected, 1.0e-5);
        EXPECT_NEAR (plate.reverb.getLoopGainTarget(), c.gain, 5.0e-5);
    }
    // Beyond the range the gain is capped below one.
    tamborn64::PlateReverb reverb;
    reverb.prepare ({ 8000.0, 64, 2 });
    reverb.setParameters (1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_LE (reverb.getLoopGainTarget(), 0.9995f);
}

TEST (PlateReverbTests, SchroederDecayTimes)
{
    struct Case { const char* name; Settings settings; double expected; };
    const Case cases[] = { { "2 s", undamped (2.0f), 1.84 }, { "6 s", undamped (6.0f), 5.45 },
                           { "0.3 s", undamped (0.3f), 0.29 }, { "defaults", Settings(), 1.69 } };
    for (const auto& c : cases)
    {
        Plate plate (48000.0, c.settings);
        const int length = (int) (48000.0 * std::max (2.0, 2.0 * c.expected));
        const auto wet = wetImpulseResponse (plate, length, 512);
        const double t60 = testhelpers::schroederT60 (wet.getReadPointer (0), length, 48000.0);
        RecordProperty (c.name, std::to_string (t60));
        std::printf ("plate T60 %s: %.4f s\n", c.name, t60);
        // The band has to cover the longer reading of the helper's wider fit: 4 percent above 1.84
        // s is 1.91 s, and 5 percent allows up to 1.93 s.
        EXPECT_NEAR (t60, c.expected, 0.05 * c.expected) << c.name;
    }
}

// Decay time from the Schroeder curve of the mono sum of both wet outputs, fitted between -5 and
// -25 dB (T20).
double monoSumT20 (const juce::AudioBuffer<float>& wet, double rate)
{
    const int n = wet.getNumSamples();
    // One entry more than there are samples, so the backward sum starts from zero without a
    // special case. Afterwards energy[i] is what the response still holds from sample i to its
    // end.
    std::vector<double> energy ((size_t) n + 1, 0.0);
    for (int i = n - 1; i >= 0; --i)
    {
        const double m = (double) wet.getSample (0, i) + (double) wet.getSample (1, i);
        energy[(size_t) i] = energy[(size_t) i + 1] + m * m;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        const double db = 10.0 * std::log10 (std::max (energy[(size_t) i] / energy[0], 1.0e-300));
        if (db <= -5.0 && db >= -25.0)
        {
            const double t = i / rate;
            sx += t; sy += db; sxx += t * t; sxy += t * db; ++count;
        }
    }
    // The least-squares slope in dB per second, inverted and scaled to 60 dB: a slope of -30
    // returns 2 s. It needs energy in the response and at least two samples inside the window.
    return -60.0 * (count * sxx - sx * sx) / (count * sxy - sx * sy);
}

// The modulated tank reads interpolate linearly and lose highs on every pass, so the highs die
// first and the plate's decay curve bends: its first 20 dB fall faster than the nominal decay time,
// the later part slower (the chamber's integer-length network decays on a straight line). The
// quoted plate figures are such T20 readings; the helper's -5..-35 dB fit reads about 4 % longer.
TEST (PlateReverbTests, EarlyDecayOfTheMonoSumReadsShortOfTheNominalTime)
{
    struct Case { const char* name; Settings settings; double t20; };
    const Case cases[] = { { "2 s", undamped (2.0f), 1.84 }, { "6 s", undamped (6.0f), 5.45 },
                           { "0.3 s", undamped (0.3f), 0.29 }, { "defaults", Settings(), 1.69 } };
    for (const auto& c : cases)
    {
        Plate plate (48000.0, c.settings);
        const int length = (int) (48000.0 * std::max (2.0, 2.0 * c.t20));
        const auto wet = wetImpulseResponse (plate, length, 512);
        const double t20 = monoSumT20 (wet, 48000.0);
        const double t30 = testhelpers::schroederT60 (wet.getReadPointer (0), length, 48000.0);
        std::printf ("plate %s: T20 of the mono sum %.4f s, T30 of the left %.4f s\n", c.name, t20, t30);
        EXPECT_NEAR (t20, c.t20, 0.025 * c.t20) << c.name;
        // The bend is required only for a nominal decay above 1 s, so the 0.3 s case is held to
        // its T20 figure alone.
        if (c.settings.decaySeconds > 1.0f)
            EXPECT_GT (t30, 1.02 * t20) << c.name; // the bend
    }
}

TEST (PlateReverbTests, MonoBlockGetsTheAverageOfBothWetOutputs)
{
    Settings s;
    // The stereo unit gets the same sine on both sides, and their average equals the single
    // channel, so the two units differ only in how the wet outputs are folded.
    Plate stereo (48000.0, s, 2), mono (48000.0, s, 1);
    auto twoChannels = testhelpers::makeSine (2, 6000, 48000.0, 440.0, 0.5f);
    juce::AudioBuffer<float> oneChannel (1, 6000);
    oneChannel.copyFrom (0, 0, twoChannels, 0, 0, 6000);
    stereo.render (twoChannels, 128);
    mono.render (oneChannel, 128);
    const auto dry = testhelpers::makeSine (1, 6000, 48000.0, 440.0, 0.5f);
    double worst = 0.0;
    for (int i = 0; i < 6000; ++i)
    {
        const double wetL = twoChannels.getSample (0, i) - dry.getSample (0, i);
        const double wetR = twoChannels.getSample (1, i) - dry.getSample (0, i);
        worst = std::max (worst, std::abs ((oneChannel.getSample (0, i) - dry.getSample (0, i)) - 0.5 * (wetL + wetR)));
    }
    EXPECT_LT (worst, 1.0e-6);
}

TEST (PlateReverbTests, DisabledLeavesTheBlockAndResumesItsTail)
{
    Plate plate (48000.0, Settings());
    auto burst = testhelpers::makeImpulse (2, 4800);
    plate.render (burst, 128);

    // Disabling is expected to hold the tank rather than clear it: the silence passes unchanged,
    // the tail is still there on enabling, and reset then removes it.
    plate.reverb.setEnabled (false);
    auto silence = juce::AudioBuffer<float> (2, 4800);
    silence.clear();
    plate.render (silence, 128);
    EXPECT_EQ (testhelpers::peak (silence.getReadPointer (0), 0, 4800), 0.0);

    plate.reverb.setEnabled (true);
    silence.clear();
    plate.render (silence, 128);
    EXPECT_GT (testhelpers::rms (silence.getReadPointer (0), 0, 4800), 1.0e-3); // the kept tail sounds

    plate.reverb.reset();
    silence.clear();
    plate.render (silence, 128);
    EXPECT_EQ (testhelpers::peak (silence.getReadPointer (0), 0, 4800), 0.0);
}

TEST (PlateReverbTests, ExtremeSettingsAndFullScaleNoiseStayFiniteAndBounded)
{
    Settings longest;
    longest.decaySeconds = 6.0f;
    longest.dampingHighHz = 18000.0f;
    longest.dampingLowHz = 50.0f;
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
    // At 8 kHz the lines are shortest and the 12 kHz low-pass setting lies above half the rate; at
    // 192 kHz the lines are longest.
    const Case cases[] = { { 48000.0, longest }, { 44100.0, shortest }, { 8000.0, longest }, { 192000.0, longest } };
    for (const auto& c : cases)
    {
        Plate plate (c.rate, c.settings);
        const int total = (int) (30.0 * c.rate);
        juce::AudioBuffer<float> buffer (2, 4096);
        juce::Random random (99);
        double worst = 0.0;
        bool finite = true;
        for (int done = 0; done < total; done += 4096)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 4096; ++i)
                    buffer.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);
            plate.render (buffer, 512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 4096; ++i)
                {
                    // A NaN would slip past std::max, which keeps worst when the comparison fails,
                    // so finiteness is tracked separately over the whole 30 s.
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
                    worst = std::max (worst, (double) std::abs (buffer.getSample (ch, i)));
                }
        }
        EXPECT_TRUE (finite) << c.rate;
        // +18 dB of level on a 6 s tail fed with full-scale noise: loud, but it must not run away.
        EXPECT_LT (worst, 200.0) << c.rate;
        std::printf ("plate noise peak at %.0f Hz: %.2f\n", c.rate, worst);
    }
}

TEST (PlateReverbTests, NonFiniteInputsKeepTheLastSettings)
{
    Plate a (48000.0, Settings()), b (48000.0, Settings());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Construction has already given b valid settings, so ignoring the NaNs leaves it identical to
    // a. Exact equality also rules out a ramp that starts and merely ends at the same values.
    b.reverb.setParameters (nan, nan, nan, nan, nan, nan, nan, nan);
    auto x = testhelpers::makeImpulse (2, 20000), y = testhelpers::makeImpulse (2, 20000);
    a.render (x, 128);
    b.render (y, 128);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ (x.getSample (0, i), y.getSample (0, i)) << i;
}

TEST (PlateReverbTests, LongestPreDelayIsTwoTenthsOfTheRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Settings s;
        s.preDelayMs = 200.0f;
        Plate plate (rate, s);
        const int length = (int) (0.25 * rate);
        // The first wet sample equals the pre-delay only because the default settings have some
        // diffusion; as plain delays the early all-passes would add 262 samples at 48 kHz. A
        // quarter of a second leaves room beyond the 200 ms.
        const auto wet = wetImpulseResponse (plate, length);
        EXPECT_EQ (testhelpers::firstAbove (wet.getReadPointer (0), length), (int) std::lround (0.2 * rate)) << rate;
    }
}
