/*
 * Checks a phaser sample by sample against an independent double-precision model, and by
 * properties such as the sweep period, DC removal and the five-millisecond switching fade.
 * ReferencePhaser takes a frame holding one sample per channel and passes it through a high-pass,
 * four all-pass stages, a mix and a second high-pass, with all channels sharing one LFO. Tests
 * that need a known starting point set the amount and the enabled state first and call reset
 * afterwards, so that the rate and the fade start settled rather than gliding.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/pedals/Phaser.h"

#include <array>
#include <cmath>
#include <vector>

using namespace tamborn64;

namespace
{
constexpr double rate48k = 48000.0;

juce::dsp::ProcessSpec stereoSpec (double sampleRate) { return { sampleRate, 512, 2 }; }

// Two different signals on the two channels: chords of sines plus noise, about 0.5 peak.
juce::AudioBuffer<float> makeProgramme (int numChannels, int numSamples, double sampleRate, int seed = 7)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            const double v = 0.2 * std::sin (2.0 * testhelpers::pi * (220.0 + 110.0 * ch) * t)
                           + 0.15 * std::sin (2.0 * testhelpers::pi * 1370.0 * t + ch)
                           + 0.1 * (random.nextFloat() - 0.5);
            buffer.setSample (ch, i, (float) v);
        }
    return buffer;
}

void render (Phaser& phaser, juce::AudioBuffer<float>& buffer, int blockSize)
{
    testhelpers::renderInBlocks (buffer, blockSize, [&] (juce::dsp::AudioBlock<float>& block)
    {
        phaser.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
}

// The phaser as a guitarist's schematic gives it, in double, with the all-pass coefficient from the
// tangent of the swept frequency at every sample (no table) and textbook bilinear high-passes.
class ReferencePhaser
{
public:
    ReferencePhaser (double sampleRate, double initialRateHz) : fs (sampleRate), rate (initialRateHz), target (initialRateHz)
    {
        pre.setup (33.862753849339434, fs);
        post.setup (22.575169232892957, fs);
    }

    void setRate (double hz) { target = hz; }

    // One sample on one channel set; the LFO advances after the last channel.
    void process (std::vector<double>& frame)
    {
        const double p = phase;
        // A triangle that starts at its midpoint going up: p = 0 gives 0.5, 0.25 gives 1, 0.5
        // gives 0.5 and 0.75 gives 0. The sweep therefore begins near 870.5 Hz and runs between
        // about 141.1 Hz and 1600 Hz.
        const double tri = p < 0.25 ? 0.5 + 2.0 * p : (p < 0.75 ? 1.5 - 2.0 * p : 2.0 * p - 1.5);
        const double f = std::min (141.094807705581 + 1458.905192294419 * tri, 0.45 * fs);
        const double k = std::tan (testhelpers::pi * f / fs);
        const double c = (k - 1.0) / (k + 1.0);
        for (size_t ch = 0; ch < frame.size(); ++ch)
        {
            const double h = pre.process (ch, frame[ch]);
            double u = h;
            for (int s = 0; s < 4; ++s)
            {
                // First-order all-pass: it changes phase but not level, and passes DC with gain 1.
                // The old input and output are read here before the next two lines replace them.
                const double y = c * u + apX[ch][s] - c * apY[ch][s];
                apX[ch][s] = u;
                apY[ch][s] = y;
                u = y;
            }
            // Since the chain has unit gain, mixing it with h gives full level where the two are
            // in phase and 0.6 - 0.4 = 0.2 where they are opposed, which makes the moving notches.
            frame[ch] = post.process (ch, 0.6 * h + 0.4 * u);
        }
        // One-pole glide with a 20 ms time constant, 960 samples at 48 kHz. It runs once per
        // frame, after all channels have used the current phase, and the phase then advances by
        // the updated rate.
        rate += (target - rate) * (1.0 - std::exp (-1.0 / (0.02 * fs)));
        phase += rate / fs;
        if (phase >= 1.0)
            phase -= 1.0;
    }

private:
    struct HighPass
    {
        double b0 = 0, a1 = 0;
        std::array<double, 2> x1 {}, y1 {};
        void setup (double fc, double fs)
        {
            const double k = std::tan (testhelpers::pi * fc / fs);
            // These coefficients give gain 1 at half the sample rate, and the difference x - x1 in
            // process gives gain 0 at DC.
            b0 = 1.0 / (1.0 + k);
            a1 = (k - 1.0) / (k + 1.0);
        }
        double process (size_t ch, double x)
        {
            const double y = b0 * (x - x1[ch]) - a1 * y1[ch];
            x1[ch] = x;
            y1[ch] = y;
            return y;
        }
    };

    double fs, rate, target, phase = 0.0;
    HighPass pre, post;
    // State exists for two channels only, so a frame must not hold more than two samples.
    double apX[2][4] {}, apY[2][4] {};
};

// Largest difference between the output and itself shifted by a lag, over a window.
double shiftMismatch (const float* data, int start, int length, int lag)
{
    // Reads up to data[start + length - 1 + lag], so the caller must render at least start +
    // length + lag samples.
    double worst = 0.0;
    for (int i = start; i < start + length; ++i)
        worst = std::max (worst, (double) std::abs (data[i] - data[i + lag]));
    return worst;
}
} // namespace

TEST (PhaserTests, TracksADoublePrecisionReferenceThroughARateGlide)
{
    for (const double fs : { 44100.0, rate48k, 96000.0 })
    {
        Phaser phaser;
        phaser.prepare (stereoSpec (fs));
        phaser.setAmount (0.3f);
        // The reference starts directly at 0.1 * 50^0.3, about 0.323 Hz, so the phaser is reset
        // after setAmount to start there too.
        phaser.reset();
        ReferencePhaser reference (fs, 0.1 * std::pow (50.0, 0.3));

        const int length = (int) fs; // one second, the rate changing half-way
        auto buffer = makeProgramme (2, length, fs);
        auto input = buffer;
        const int half = length / 2;
        juce::dsp::AudioBlock<float> whole (buffer);
        auto first = whole.getSubBlock (0, (size_t) half);
        auto second = whole.getSubBlock ((size_t) half);
        // Each half goes in as one call, so the amount changes exactly between samples half - 1
        // and half, the point where the reference gets its new target of about 4.11 Hz.
        phaser.process (juce::dsp::ProcessContextReplacing<float> (first));
        phaser.setAmount (0.95f);
        phaser.process (juce::dsp::ProcessContextReplacing<float> (second));

        double worst = 0.0;
        std::vector<double> frame (2);
        for (int i = 0; i < length; ++i)
        {
            if (i == half)
                reference.setRate (0.1 * std::pow (50.0, 0.95));
            frame[0] = input.getSample (0, i);
            frame[1] = input.getSample (1, i);
            reference.process (frame);
            for (int ch = 0; ch < 2; ++ch)
                worst = std::max (worst, std::abs (frame[(size_t) ch] - buffer.getSample (ch, i)));
        }
        EXPECT_LT (worst, 2.0e-4) << fs;
    }
}

TEST (PhaserTests, LfoPeriodIsTenSecondsAtAmountZeroAndAFifthOfASecondAtOne)
{
    // A 1 kHz tone repeats every 48 samples, so once the filters have settled the output repeats
    // exactly with the LFO's period and with no shorter one.
    struct Case { float amount; int periodSamples; };
    for (const auto c : { Case { 1.0f, 9600 }, Case { 0.0f, 480000 } })
    {
        Phaser phaser;
        phaser.prepare (stereoSpec (rate48k));
        phaser.setAmount (c.amount);
        phaser.reset();

        const int settle = 48000, window = 9600;
        auto buffer = testhelpers::makeSine (1, settle + 2 * c.periodSamples + window, rate48k, 1000.0, 0.5f);
        render (phaser, buffer, 256);
        const auto* out = buffer.getReadPointer (0);

        const double atPeriod = shiftMismatch (out, settle, window, c.periodSamples);
        EXPECT_LT (atPeriod, 1.0e-4) << c.amount;
        // Each lag is a whole number of 48-sample tone cycles, for example 9600 * 0.97 = 9312 =
        // 194 * 48. A mismatch therefore comes from the sweep and not from the tone being out of
        // step.
        for (const double fraction : { 0.5, 0.97, 1.03 })
            EXPECT_GT (shiftMismatch (out, settle, window, (int) std::lround (c.periodSamples * fraction)), 100.0 * atPeriod)
                << c.amount << " at " << fraction << " of the period";
    }
}

TEST (PhaserTests, DcInputDecaysToExactZero)
{
    Phaser phaser;
    phaser.prepare (stereoSpec (rate48k));
    phaser.setAmount (0.6f);
    phaser.reset();

    juce::AudioBuffer<float> buffer (2, 2 * 48000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), ch == 0 ? 0.5f : -1.0f, buffer.getNumSamples());
    render (phaser, buffer, 512);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GT (std::abs (buffer.getSample (ch, 0)), 0.1f); // the step passes at first
        EXPECT_EQ (testhelpers::peak (buffer.getReadPointer (ch), 48000, 48000), 0.0) << ch;
    }
}

TEST (PhaserTests, OffIsBitIdenticalAndSwitchingOnFadesIntoTheRunningSweep)
{
    const int fadeSamples = 240; // 5 ms at 48 kHz
    const int switchAt = 24000;
    auto input = makeProgramme (2, 48000, rate48k);

    // One phaser stays on; the other starts off and is switched on half-way.
    Phaser alwaysOn, switched;
    for (auto* p : { &alwaysOn, &switched })
    {
        p->prepare (stereoSpec (rate48k));
        p->setAmount (0.8f);
    }
    switched.setEnabled (false);
    alwaysOn.reset();
    switched.reset();

    auto reference = input;
    render (alwaysOn, reference, 128);

    auto output = input;
    juce::dsp::AudioBlock<float> whole (output);
    auto before = whole.getSubBlock (0, switchAt);
    auto after = whole.getSubBlock (switchAt);
    // These calls take 24000 samples each while the reference ran in blocks of 128, so the exact
    // comparison further down also requires results that do not depend on block size.
    switched.process (juce::dsp::ProcessContextReplacing<float> (before));
    switched.setEnabled (true);
    switched.process (juce::dsp::ProcessContextReplacing<float> (after));

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < switchAt; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << "off, sample " << i;
        // The k-th sample after switching on is the dry signal moved k/240 of the way to the phased one.
        for (int k = 1; k < fadeSamples; ++k)
        {
            // k = 1 is the first sample after the switch and k = 240 would be fully phased, so
            // exact comparison resumes at switchAt + 239.
            const int i = switchAt + k - 1;
            const float x = input.getSample (ch, i), g = reference.getSample (ch, i);
            ASSERT_NEAR (output.getSample (ch, i), x + (g - x) * k / (float) fadeSamples, 1.0e-6f) << k;
        }
        // The filters and the LFO ran while off: once faded in, it is the phaser that was never off.
        for (int i = switchAt + fadeSamples - 1; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), reference.getSample (ch, i)) << i;
    }

    // Switching off again returns to the exact input 5 ms later.
    switched.setEnabled (false);
    auto tail = makeProgramme (2, 4800, rate48k, 11);
    auto tailIn = tail;
    render (switched, tail, 64);
    // At index 238 the phased signal still has a weight of 1/240; at index 239 it reaches zero.
    EXPECT_NE (tail.getSample (0, fadeSamples - 2), tailIn.getSample (0, fadeSamples - 2));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = fadeSamples - 1; i < tail.getNumSamples(); ++i)
            ASSERT_EQ (tail.getSample (ch, i), tailIn.getSample (ch, i)) << i;
}

TEST (PhaserTests, AmountSetsTheRateTargetAndIgnoresNaN)
{
    Phaser phaser;
    phaser.prepare (stereoSpec (rate48k));
    struct Case { float amount; double rateHz; };
    for (const auto c : { Case { 0.0f, 0.1 }, Case { 0.5f, 0.7071067811865476 }, Case { 1.0f, 5.0 }, Case { 2.0f, 5.0 },
                          Case { -1.0f, 0.1 }, Case { 0.32023406f, 0.35 } })
    {
        // Expected rates follow 0.1 * 50^amount with the amount limited to 0..1: 0.5 gives 0.1 *
        // 7.071, and 2.0 is treated as 1.
        phaser.setAmount (c.amount);
        EXPECT_NEAR (phaser.getRateTargetHz(), c.rateHz, 1.0e-6) << c.amount;
    }
    phaser.setAmount (std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR (phaser.getRateTargetHz(), 0.35, 1.0e-6);
}
