#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/pedals/Overdrive.h"
#include "processor/Tamborn64AudioProcessor.h"

#include <cmath>
#include <complex>

using namespace testhelpers;

namespace
{
constexpr double rate = 48000.0;

struct Knobs
{
    float drive = 4.0f, tone = 6.0f, level = 7.0f;
};

// The pedal prepared already switched on, so no fade-in precedes the measurement.
tamborn64::Overdrive makeOverdrive (Knobs k, double sampleRate = rate, int channels = 2, bool on = true)
{
    tamborn64::Overdrive od;
    od.setEnabled (on);
    od.setParameters (k.drive, k.tone, k.level);
    od.prepare ({ sampleRate, 512, (juce::uint32) channels });
    return od;
}

void render (tamborn64::Overdrive& od, juce::AudioBuffer<float>& buffer, int blockSize = 256)
{
    renderInBlocks (buffer, blockSize, [&od] (juce::dsp::AudioBlock<float>& block)
    {
        od.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
}

juce::AudioBuffer<float> makeDc (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, samples);
    return b;
}

// The circuit written out again in double precision, straight from its component values, with the
// clipper either anti-aliased or naive; used as the yardstick for the float unit.
struct ReferenceOverdrive
{
    double sampleRate = rate;
    bool antialiased = true;
    double hpA = 0, driveA = 0, toneA = 0, driveAT = 0, toneAT = 0;
    double gain = 0, gainTarget = 0, gainStep = 0, level = 0, levelTarget = 0, levelStep = 0;
    int gainCount = 0, levelCount = 0;
    double hpX = 0, hpY = 0, lp = 0, prev = 0, tonePole = 0;
    double fade = 1.0; // starts fully on unless told otherwise; rises 1/(10 ms) per sample

    static double stageGain (double drive) { const double d = drive / 10.0; return 1.0 + (51000.0 + 500000.0 * d * d) / 4700.0; }
    static double levelGain (double knob) { return std::pow (10.0, 3.0 * (knob - 7.0) / 20.0); }

    void setKnobs (Knobs k, bool snap)
    {
        const double d = k.drive / 10.0;
        const double r = 51000.0 + 500000.0 * d * d;
        const double fd = std::min (1.0 / (2.0 * pi * r * 51.0e-12), 0.45 * sampleRate);
        const double ft = std::min (700.0 * std::pow (12000.0 / 700.0, k.tone / 10.0), 0.45 * sampleRate);
        driveAT = std::exp (-2.0 * pi * fd / sampleRate);
        toneAT = std::exp (-2.0 * pi * ft / sampleRate);
        hpA = std::exp (-2.0 * pi * 720.0 / sampleRate);
        const int steps = (int) std::floor (0.02 * sampleRate);
        const double g = stageGain (k.drive), l = levelGain (k.level);
        if (snap)
        {
            driveA = driveAT; toneA = toneAT; gain = gainTarget = g; level = levelTarget = l;
            gainCount = levelCount = 0;
            return;
        }
        if (g != gainTarget) { gainTarget = g; gainCount = steps; gainStep = (g - gain) / steps; }
        if (l != levelTarget) { levelTarget = l; levelCount = steps; levelStep = (l - level) / steps; }
    }

    static double next (double& v, double target, double step, int& count)
    {
        if (count > 0) { if (--count == 0) v = target; else v += step; }
        return v;
    }

    double process (double x)
    {
        driveA = 0.999 * (driveA - driveAT) + driveAT;
        toneA = 0.999 * (toneA - toneAT) + toneAT;
        const double g = next (gain, gainTarget, gainStep, gainCount);
        const double l = next (level, levelTarget, levelStep, levelCount);
        const double h = hpA * (x - hpX + hpY);
        hpX = x; hpY = h;
        lp = driveA * lp + (1.0 - driveA) * h;
        const double s = g * lp;
        double c;
        if (! antialiased)
            c = 0.25 * std::tanh (4.0 * s);
        else if (std::abs (s - prev) < 1.0e-5)
            c = 0.25 * std::tanh (2.0 * (s + prev));
        else
            c = 0.0625 * (std::log (std::cosh (4.0 * s)) - std::log (std::cosh (4.0 * prev))) / (s - prev);
        prev = s;
        tonePole = toneA * tonePole + (1.0 - toneA) * (c + x);
        fade = std::min (1.0, fade + 1.0 / (0.01 * sampleRate));
        return x + fade * (l * tonePole - x);
    }
};

std::vector<float> renderReference (ReferenceOverdrive& ref, const juce::AudioBuffer<float>& input, int start = 0, int length = -1)
{
    if (length < 0)
        length = input.getNumSamples() - start;
    std::vector<float> out ((size_t) length);
    for (int i = 0; i < length; ++i)
        out[(size_t) i] = (float) ref.process (input.getSample (0, start + i));
    return out;
}

// Components of a periodic 5 kHz response at 48 kHz fall on whole kilohertz; only 5 and 15 kHz are
// true harmonics, every other bin up to 23 kHz is an image folded back from above Nyquist.
struct AliasFigures
{
    double allDb, audibleDb; // summed image power relative to the fundamental: all images, images below 20 kHz
};

AliasFigures measureAliasing (const float* data, int start, int length)
{
    const auto fundamental = goertzelMagnitude (data, start, length, rate, 5000.0);
    double all = 0.0, audible = 0.0;
    for (int k = 1; k <= 23; ++k)
    {
        if (k == 5 || k == 15)
            continue;
        const auto m = goertzelMagnitude (data, start, length, rate, 1000.0 * k);
        all += m * m;
        if (k < 20)
            audible += m * m;
    }
    return { toDb (std::sqrt (all) / fundamental), toDb (std::sqrt (audible) / fundamental) };
}
} // namespace


TEST (OverdriveTests, DcSettlesToLevelGainTimesInput)
{
    // The 720 Hz high-pass keeps DC out of the clipper; the clean path carries it through the tone
    // filter (unity at DC) and the level: 3 dB per step above or below 7.
    struct Case { float level; float expected; };
    for (auto c : { Case { 7.0f, 0.2f }, Case { 10.0f, 0.563677f }, Case { 0.0f, 0.0178250f } })
    {
        auto od = makeOverdrive ({ 4.0f, 6.0f, c.level });
        auto buffer = makeDc (2, 24000, 0.2f);
        render (od, buffer);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (buffer.getSample (ch, 23999), c.expected, 5.0e-7) << "level " << c.level;
    }
}

TEST (OverdriveTests, SineAtDefaultKnobsHasOddHarmonicsOnlyAndGainNear3_9)
{
    auto od = makeOverdrive ({});
    auto buffer = makeSine (2, 48000, rate, 1000.0, 0.1f);
    render (od, buffer);

    const auto* out = buffer.getReadPointer (0);
    const int start = 48000 - 4800, length = 4800; // 100 whole periods after the start has died away
    const auto fundamental = goertzelMagnitude (out, start, length, rate, 1000.0);
    EXPECT_NEAR (fundamental / 0.1, 3.9, 0.05);

    ReferenceOverdrive ref;
    ref.setKnobs ({}, true);
    const auto expected = renderReference (ref, makeSine (1, 48000, rate, 1000.0, 0.1f));
    EXPECT_NEAR (fundamental, goertzelMagnitude (expected.data(), start, length, rate, 1000.0), 1.0e-4);

    // A symmetric clipper between linear filters keeps half-wave symmetry: no even harmonics at all,
    // while the odd ones show that it clips.
    for (int h = 2; h <= 10; h += 2)
        EXPECT_LT (toDb (goertzelMagnitude (out, start, length, rate, 1000.0 * h) / fundamental), -100.0) << "harmonic " << h;
    EXPECT_GT (toDb (goertzelMagnitude (out, start, length, rate, 3000.0) / fundamental), -20.0);
    EXPECT_GT (toDb (goertzelMagnitude (out, start, length, rate, 5000.0) / fundamental), -30.0);
}

TEST (OverdriveTests, SmallSignalFollowsTheLinearCircuit)
{
    // With a tiny input the clipper has slope 1 and its antiderivative form averages two successive
    // inputs, so the pedal is T(z) [1 + G HP(z) LP(z) (1 + 1/z) / 2], every one-pole written from its corner.
    struct Case { float drive, tone; double sampleRate, frequency; };
    const Case cases[] = { { 0.0f, 6.0f, 48000.0, 1000.0 }, { 0.0f, 0.0f, 48000.0, 300.0 }, { 10.0f, 10.0f, 48000.0, 5000.0 },
                           { 5.0f, 10.0f, 22050.0, 2000.0 }, { 2.0f, 3.0f, 96000.0, 12000.0 } };
    for (auto c : cases)
    {
        const double d = c.drive / 10.0, r = 51000.0 + 500000.0 * d * d;
        const double g = 1.0 + r / 4700.0;
        const double cap = 0.45 * c.sampleRate;
        const double aHp = std::exp (-2.0 * pi * 720.0 / c.sampleRate);
        const double aDrive = std::exp (-2.0 * pi * std::min (1.0 / (2.0 * pi * r * 51.0e-12), cap) / c.sampleRate);
        const double aTone = std::exp (-2.0 * pi * std::min (700.0 * std::pow (12000.0 / 700.0, c.tone / 10.0), cap) / c.sampleRate);
        const auto zInv = std::polar (1.0, -2.0 * pi * c.frequency / c.sampleRate);
        const auto hp = aHp * (1.0 - zInv) / (1.0 - aHp * zInv);
        const auto lpDrive = (1.0 - aDrive) / (1.0 - aDrive * zInv);
        const auto lpTone = (1.0 - aTone) / (1.0 - aTone * zInv);
        const auto response = lpTone * (1.0 + g * hp * lpDrive * (1.0 + zInv) * 0.5);

        auto od = makeOverdrive ({ c.drive, c.tone, 7.0f }, c.sampleRate);
        const int n = (int) c.sampleRate;
        auto buffer = makeSine (2, n, c.sampleRate, c.frequency, 1.0e-5f);
        render (od, buffer);
        // Half a second, a whole number of periods for every case.
        const int length = n / 2;
        const auto measured = goertzelMagnitude (buffer.getReadPointer (1), n - length, length, c.sampleRate, c.frequency) / 1.0e-5;
        EXPECT_NEAR (toDb (measured), toDb (std::abs (response)), 0.01) << c.sampleRate << " Hz, " << c.frequency << " Hz";
    }
}

TEST (OverdriveTests, MatchesDoublePrecisionReferenceThroughSwitchOnAndKnobChanges)
{
    // Switched on from off (10 ms fade-in), then drive, tone and level turned mid-stream: 20 ms gain
    // ramps and the 1000-sample coefficient glides. Tone 10 at 22.05 kHz meets the 0.45-of-rate cap.
    struct Case { double sampleRate; Knobs before, after; };
    const Case cases[] = { { 48000.0, { 4.0f, 6.0f, 7.0f }, { 9.0f, 2.0f, 5.0f } },
                           { 22050.0, { 1.0f, 10.0f, 8.0f }, { 10.0f, 10.0f, 3.0f } } };
    for (const auto& c : cases)
    {
        const int n = (int) c.sampleRate;
        juce::AudioBuffer<float> input (2, n);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / c.sampleRate;
            const auto v = (float) (0.3 * std::sin (2.0 * pi * 196.0 * t) + 0.2 * std::sin (2.0 * pi * 1318.0 * t) * std::sin (2.0 * pi * 3.0 * t));
            input.setSample (0, i, v);
            input.setSample (1, i, v);
        }

        tamborn64::Overdrive od;
        od.setParameters (c.before.drive, c.before.tone, c.before.level);
        od.prepare ({ c.sampleRate, 512, 2 });
        od.setEnabled (true);

        ReferenceOverdrive ref;
        ref.sampleRate = c.sampleRate;
        ref.setKnobs (c.before, true);
        ref.fade = 0.0;

        auto output = input;
        const int block = 128, switchBlock = 40;
        auto expected = renderReference (ref, input, 0, switchBlock * block);
        ref.setKnobs (c.after, false);
        const auto rest = renderReference (ref, input, switchBlock * block);
        expected.insert (expected.end(), rest.begin(), rest.end());

        int blockIndex = 0;
        renderInBlocks (output, block, [&] (juce::dsp::AudioBlock<float>& b)
        {
            if (blockIndex++ == switchBlock)
                od.setParameters (c.after.drive, c.after.tone, c.after.level);
            od.process (juce::dsp::ProcessContextReplacing<float> (b));
        });

        double worst = 0.0;
        for (int i = 0; i < n; ++i)
            worst = std::max (worst, (double) std::abs (output.getSample (0, i) - expected[(size_t) i]));
        EXPECT_LT (worst, 1.0e-4) << c.sampleRate;
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (output.getSample (0, i), output.getSample (1, i)) << i;
    }
}

TEST (OverdriveTests, AntiderivativeClipperHoldsDownAliasingOf5kHzFullDriveSine)
{
    // Drive 10, full-scale 5 kHz sine. The images of the 7th, 9th, ... harmonics that fold into the
    // audible band stay 40 dB under the fundamental; the naive clipper's are far louder.
    auto od = makeOverdrive ({ 10.0f, 6.0f, 7.0f });
    auto buffer = makeSine (2, 48000, rate, 5000.0, 1.0f);
    const auto input = makeSine (1, 48000, rate, 5000.0, 1.0f);
    render (od, buffer);
    const int start = 48000 - 4800, length = 4800;
    const auto antialiased = measureAliasing (buffer.getReadPointer (0), start, length);

    ReferenceOverdrive naive;
    naive.antialiased = false;
    naive.setKnobs ({ 10.0f, 6.0f, 7.0f }, true);
    const auto plain = measureAliasing (renderReference (naive, input).data(), start, length);

    EXPECT_LT (antialiased.audibleDb, -40.0);
    EXPECT_LT (antialiased.audibleDb, plain.audibleDb - 15.0);
    EXPECT_LT (antialiased.allDb, plain.allDb - 10.0);
}

TEST (OverdriveTests, SwitchingOffReturnsToDryWithin10ms)
{
    struct Case { double sampleRate; int fadeSamples; };
    for (auto c : { Case { 48000.0, 480 }, Case { 44100.0, 441 }, Case { 96000.0, 960 } })
    {
        auto od = makeOverdrive ({ 8.0f, 5.0f, 9.0f }, c.sampleRate);
        const int n = 9600;
        const auto input = makeSine (2, n, c.sampleRate, 440.0, 0.5f);
        auto buffer = input;
        const int switchAt = 4800;
        int position = 0;
        renderInBlocks (buffer, 96, [&] (juce::dsp::AudioBlock<float>& b)
        {
            if (position == switchAt)
                od.setEnabled (false);
            position += (int) b.getNumSamples();
            od.process (juce::dsp::ProcessContextReplacing<float> (b));
        });
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NE (buffer.getSample (ch, switchAt + c.fadeSamples - 2), input.getSample (ch, switchAt + c.fadeSamples - 2));
            for (int i = switchAt + c.fadeSamples - 1; i < n; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << c.sampleRate << " Hz, sample " << i;
        }
    }
}

TEST (OverdriveTests, ThirdChannelPassesAndMonoMatchesStereo)
{
    const auto input = makeSine (3, 4800, rate, 700.0, 0.4f);
    auto three = input;
    auto od3 = makeOverdrive ({}, rate, 3);
    render (od3, three);

    juce::AudioBuffer<float> mono (1, 4800);
    mono.copyFrom (0, 0, input, 0, 0, 4800);
    auto od1 = makeOverdrive ({}, rate, 1);
    render (od1, mono);

    for (int i = 0; i < 4800; ++i)
    {
        ASSERT_EQ (three.getSample (2, i), input.getSample (2, i));
        ASSERT_EQ (three.getSample (0, i), mono.getSample (0, i));
        ASSERT_EQ (three.getSample (1, i), mono.getSample (0, i));
    }
    EXPECT_GT (rms (three.getReadPointer (0), 0, 4800), 1.5 * rms (input.getReadPointer (0), 0, 4800));
}

TEST (OverdriveTests, NonFiniteKnobsKeepPreviousSettings)
{
    const auto input = makeSine (2, 9600, rate, 330.0, 0.3f);
    auto expected = input, actual = input;
    auto a = makeOverdrive ({ 6.0f, 3.0f, 8.0f });
    auto b = makeOverdrive ({ 6.0f, 3.0f, 8.0f });
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    b.setParameters (nan, inf, -inf);
    render (a, expected);
    render (b, actual);
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (actual.getSample (0, i), expected.getSample (0, i)) << i;

    // Out-of-range knobs act as the nearest end of 0..10.
    auto c = makeOverdrive ({ 25.0f, -3.0f, 11.0f });
    auto d = makeOverdrive ({ 10.0f, 0.0f, 10.0f });
    auto clamped = input, ends = input;
    render (c, clamped);
    render (d, ends);
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (clamped.getSample (0, i), ends.getSample (0, i)) << i;
}

TEST (OverdriveTests, ProcessorRunsThePedalOnTheInputWithItsKnobs)
{
    // With everything before the pedal at rest, the processor's output for x equals its output, pedal
    // off, for the pedal's own rendering of x: the stage sits where it should and gets the knobs it should.
    auto makeProcessor = [] (bool pedalOn)
    {
        auto p = makePreparedProcessor (2, rate, 256);
        for (auto* id : { "phaserEnabled", "flangerEnabled", "eqEnabled", "echoEnabled", "variacEnabled", "cabinetRoomChoice", "inputSource" })
            setPlain (*p, id, 0.0f);
        setPlain (*p, "odEnabled", pedalOn ? 1.0f : 0.0f);
        setPlain (*p, "odDrive", 7.5f);
        setPlain (*p, "odTone", 3.0f);
        setPlain (*p, "odLevel", 6.0f);
        p->reset();
        return p;
    };
    auto withPedal = makeProcessor (true);
    auto withoutPedal = makeProcessor (false);

    const auto input = makeSine (2, 24000, rate, 220.0, 0.25f);
    // As in the processor: prepared at the default knobs, then handed the new ones, which glide in.
    tamborn64::Overdrive od;
    od.prepare ({ rate, 256, 2 });
    od.setEnabled (true);
    od.setParameters (7.5f, 3.0f, 6.0f);
    auto pedalled = input;
    render (od, pedalled, 256);

    auto a = input;
    processInBlocks (*withPedal, a, 256);
    auto b = pedalled;
    processInBlocks (*withoutPedal, b, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 24000; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << ch << ", " << i;
}

TEST (OverdriveTests, NonFiniteInputSampleDoesNotSilenceThePedalForGood)
{
    auto od = makeOverdrive ({});
    auto buffer = makeSine (2, 4800, rate, 440.0, 0.3f);
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 20, std::numeric_limits<float>::infinity());
    render (od, buffer, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 64; i < 4800; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << ch << ", " << i;
    EXPECT_GT (rms (buffer.getReadPointer (0), 2400, 2400), 0.1);
}

TEST (OverdriveTests, OutputDoesNotDependOnTheBlockSize)
{
    // Switched on from off, knobs turned at sample 4000: every block partition gives the same samples.
    const auto input = makeSine (2, 12000, rate, 523.0, 0.4f);
    std::vector<juce::AudioBuffer<float>> outputs;
    for (int blockSize : { 1, 37, 64, 65, 512 })
    {
        tamborn64::Overdrive od;
        od.prepare ({ rate, 512, 2 });
        od.setEnabled (true);
        auto buffer = input;
        int position = 0;
        renderInBlocks (buffer, blockSize, [&] (juce::dsp::AudioBlock<float>& b)
        {
            const auto length = (int) b.getNumSamples();
            if (position < 4000 && position + length > 4000)
            {
                // Split the block so that the change lands exactly at sample 4000 for every size.
                auto first = b.getSubBlock (0, (size_t) (4000 - position));
                od.process (juce::dsp::ProcessContextReplacing<float> (first));
                od.setParameters (9.0f, 2.0f, 4.0f);
                auto second = b.getSubBlock ((size_t) (4000 - position));
                od.process (juce::dsp::ProcessContextReplacing<float> (second));
            }
            else
            {
                if (position == 4000)
                    od.setParameters (9.0f, 2.0f, 4.0f);
                od.process (juce::dsp::ProcessContextReplacing<float> (b));
            }
            position += length;
        });
        outputs.push_back (buffer);
    }
    for (size_t k = 1; k < outputs.size(); ++k)
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 12000; ++i)
                ASSERT_EQ (outputs[k].getSample (ch, i), outputs[0].getSample (ch, i)) << k << ", " << ch << ", " << i;
}
