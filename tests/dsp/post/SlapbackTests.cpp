// Slapback: echo timing and values against a double-precision reference, repeat levels, glide,
// fades, bypass and clamping.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/post/Slapback.h"

#include <cmath>
#include <random>

using namespace testhelpers;
using tamborn64::Slapback;

namespace
{
struct Settings { float timeMs = 65.0f, mix = 0.5f, feedback = 0.0f; };

void prepareOn (Slapback& unit, double rate, const Settings& s, int block = 512)
{
    unit.setEnabled (true);
    unit.setTimeMs (s.timeMs);
    unit.setMix (s.mix);
    unit.setFeedback (s.feedback);
    unit.prepare ({ rate, (juce::uint32) block, 2 });
}

void render (Slapback& unit, juce::AudioBuffer<float>& buffer, int block = 512)
{
    renderInBlocks (buffer, block, [&unit] (juce::dsp::AudioBlock<float>& b)
    {
        unit.process (juce::dsp::ProcessContextReplacing<float> (b));
    });
}

// The echo path written out in double precision for a fixed, possibly fractional delay: line input
// w = s F + x, echo read as the linear blend of the two samples around the delay, RC-style high-pass
// and one-pole low-pass with the unit's coefficients (single-precision exp of the corner).
std::vector<double> referenceOutput (const std::vector<double>& x, double rate, const Settings& s)
{
    const double delay = (double) (s.timeMs * 0.001f * (float) rate);
    const int whole = (int) std::floor (delay);
    const double frac = delay - whole;
    const double hp = (double) (float) std::exp (-2.0 * pi * 120.0 / rate);
    const double lp = (double) (float) std::exp (-2.0 * pi * 5000.0 / rate);
    std::vector<double> w (x.size(), 0.0), out (x.size());
    double previousEcho = 0.0, h = 0.0, lowPass = 0.0;
    const auto line = [&w] (long k) { return k >= 0 ? w[(size_t) k] : 0.0; };
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double e = (1.0 - frac) * line ((long) n - whole) + frac * line ((long) n - whole - 1);
        h = (e + h - previousEcho) * hp;
        previousEcho = e;
        lowPass = (1.0 - lp) * h + lp * lowPass;
        w[n] = lowPass * s.feedback + x[n];
        out[n] = x[n] + s.mix * lowPass;
    }
    return out;
}

double energy (const float* data, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) data[i] * data[i];
    return sum;
}
} // namespace

TEST (SlapbackTests, EchoOf65msAt48kHzArrives3120SamplesLateWithTheFilteredValues)
{
    Slapback unit;
    prepareOn (unit, 48000.0, { 65.0f, 0.5f, 0.0f });
    auto buffer = makeImpulse (2, 4000);
    render (unit, buffer);

    // By hand. The delay is 65 * 0.001 * 48000 in single precision, 3120.000244: the impulse reads
    // back as e = 1 - f at n = 3120 and e = f at n = 3121, with f = 0.000244.
    const float delay = 65.0f * 0.001f * 48000.0f;
    const double f = (double) delay - 3120.0;
    EXPECT_GE (f, 0.0);
    EXPECT_LT (f, 0.001);
    const double hp = (double) (float) std::exp (-2.0 * pi * 120.0 / 48000.0);
    const double lp = (double) (float) std::exp (-2.0 * pi * 5000.0 / 48000.0);
    const double e0 = 1.0 - f, h0 = e0 * hp, s0 = (1.0 - lp) * h0;
    const double h1 = (f + h0 - e0) * hp;
    const double s1 = (1.0 - lp) * h1 + lp * s0;
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* out = buffer.getReadPointer (ch);
        EXPECT_EQ (out[0], 1.0f);
        for (int n = 1; n <= 3118; ++n)
            ASSERT_EQ (out[n], 0.0f) << n;
        EXPECT_NEAR (out[3119], 0.0f, 1.0e-6f);
        EXPECT_NEAR (out[3120], 0.5 * s0, 1.0e-6) << "about 0.2364";
        EXPECT_NEAR (out[3121], 0.5 * s1, 1.0e-6) << "about 0.1192";
    }
}

TEST (SlapbackTests, ImpulseResponseMatchesTheDoubleReferenceIncludingFractionalDelays)
{
    struct Case { double rate; Settings settings; };
    const Case cases[] = {
        { 48000.0, { 65.0f, 0.5f, 0.35f } },
        { 44100.0, { 65.0f, 0.3f, 0.2f } },  // 2866.5 samples: interpolated between two
        { 96000.0, { 50.0f, 0.15f, 0.1f } },
        { 44100.0, { 80.0f, 0.5f, 0.35f } },
    };
    for (const auto& c : cases)
    {
        Slapback unit;
        prepareOn (unit, c.rate, c.settings);
        const int length = (int) (c.rate * 0.4);
        auto buffer = makeImpulse (2, length);
        render (unit, buffer, 300);
        std::vector<double> x ((size_t) length, 0.0);
        x[0] = 1.0;
        const auto expected = referenceOutput (x, c.rate, c.settings);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < length; ++n)
                ASSERT_NEAR (buffer.getSample (ch, n), expected[(size_t) n], 2.0e-6) << c.rate << " Hz, n " << n;
    }
}

TEST (SlapbackTests, At44100HzThe65msEchoIsSplitBetweenSamples2866And2867)
{
    Slapback unit;
    prepareOn (unit, 44100.0, { 65.0f, 0.5f, 0.0f });
    const float delay = unit.getDelaySamples();
    EXPECT_FLOAT_EQ (delay, 2866.5f);
    const double f = (double) delay - 2866.0;
    auto buffer = makeImpulse (1, 3000);
    render (unit, buffer);
    EXPECT_EQ (buffer.getSample (0, 2865), 0.0f);
    const double hp = (double) (float) std::exp (-2.0 * pi * 120.0 / 44100.0);
    const double lp = (double) (float) std::exp (-2.0 * pi * 5000.0 / 44100.0);
    EXPECT_NEAR (buffer.getSample (0, 2866), 0.5 * (1.0 - lp) * hp * (1.0 - f), 1.0e-6);
    EXPECT_NEAR (f, 0.5, 0.001);
}

TEST (SlapbackTests, WithRepeats035TheSecondRepeatIs11Point4To12dBBelowTheFirst)
{
    Slapback unit;
    prepareOn (unit, 48000.0, { 65.0f, 0.5f, 0.35f });
    auto buffer = makeImpulse (1, 12000);
    render (unit, buffer);
    const auto* out = buffer.getReadPointer (0);
    const double first = energy (out, 3120, 6240), second = energy (out, 6240, 9360), third = energy (out, 9360, 12000);
    const double drop = 10.0 * std::log10 (second / first);
    EXPECT_LE (drop, -11.4);
    EXPECT_GE (drop, -12.0);
    EXPECT_LT (third, second);
    // The repeats amount alone would give 20 log10(0.35) = -9.1 dB; the band-limiting does the rest.
    EXPECT_LT (drop, 20.0 * std::log10 (0.35));
}

TEST (SlapbackTests, SwitchedOffItIsBitIdenticalAndSwitchingOffFadesOutIn10ms)
{
    Slapback off;
    off.setTimeMs (50.0f);
    off.prepare ({ 48000.0, 512, 2 });
    const auto input = uniformNoise (2, 8000, 1);
    auto buffer = input;
    render (off, buffer);
    EXPECT_TRUE (bitIdentical (buffer, input));

    Slapback unit;
    prepareOn (unit, 48000.0, { 50.0f, 0.5f, 0.35f });
    auto warm = uniformNoise (2, 6000, 2);
    render (unit, warm);
    unit.setEnabled (false);
    auto fading = uniformNoise (2, 480, 3);
    render (unit, fading, 480);
    EXPECT_EQ (unit.getFade(), 0.0f);
    auto after = input;
    render (unit, after);
    EXPECT_TRUE (bitIdentical (after, input));
}

TEST (SlapbackTests, MixZeroAddsNothingWhileTheLineIsStillFed)
{
    Slapback unit;
    prepareOn (unit, 48000.0, { 50.0f, 0.0f, 0.0f });
    auto first = makeImpulse (2, 2000);
    const auto firstInput = first;
    render (unit, first);
    EXPECT_TRUE (bitIdentical (first, firstInput));
    // Raise the mix: the impulse fed at n = 0 comes back at n = 2400 at the new level.
    unit.setMix (0.5f);
    juce::AudioBuffer<float> silence (2, 1000);
    silence.clear();
    render (unit, silence);
    // The mix glides in over 960 samples: 401/960 of 0.5 at n = 2400, times the filtered echo.
    const double hp = (double) (float) std::exp (-2.0 * pi * 120.0 / 48000.0);
    const double lp = (double) (float) std::exp (-2.0 * pi * 5000.0 / 48000.0);
    EXPECT_NEAR (silence.getSample (0, 400), 0.5 * 401.0 / 960.0 * (1.0 - lp) * hp, 1.0e-4);
    EXPECT_EQ (silence.getSample (0, 399), 0.0f);
}

TEST (SlapbackTests, TimeChangeGlidesOver50msAndInputsAreClamped)
{
    Slapback unit;
    prepareOn (unit, 48000.0, { 50.0f, 0.5f, 0.0f });
    EXPECT_EQ (unit.getDelaySamples(), 2400.0f);
    unit.setTimeMs (80.0f);
    juce::AudioBuffer<float> silence (2, 1200);
    silence.clear();
    render (unit, silence);
    EXPECT_NEAR (unit.getDelaySamples(), 3120.0f, 0.2f); // halfway after 25 ms
    render (unit, silence);
    EXPECT_NEAR (unit.getDelaySamples(), 3840.0f, 0.01f);

    unit.setTimeMs (500.0f);
    unit.setMix (2.0f);
    unit.setFeedback (0.9f);
    unit.reset();
    EXPECT_NEAR (unit.getDelaySamples(), 3840.0f, 0.01f);
    unit.setTimeMs (std::numeric_limits<float>::quiet_NaN());
    unit.setMix (std::numeric_limits<float>::quiet_NaN());
    unit.setFeedback (std::numeric_limits<float>::infinity());
    unit.setTimeMs (10.0f);
    unit.reset();
    EXPECT_NEAR (unit.getDelaySamples(), 2400.0f, 0.01f);

    // Clamped mix 0.5 and repeats 0.35 give the reference impulse response.
    auto buffer = makeImpulse (1, 6000);
    render (unit, buffer);
    std::vector<double> x (6000, 0.0);
    x[0] = 1.0;
    const auto expected = referenceOutput (x, 48000.0, { 50.0f, 0.5f, 0.35f });
    for (int n = 0; n < 6000; ++n)
        ASSERT_NEAR (buffer.getSample (0, n), expected[(size_t) n], 2.0e-6) << n;
}

TEST (SlapbackTests, PreparationSizesTheLineAndTheFilterCoefficients)
{
    struct Case { double rate; int maximumDelay; float hp, lp; };
    for (const auto c : { Case { 44100.0, 3749, 0.9830f, 0.4905f }, Case { 48000.0, 4080, 0.98442f, 0.51970f } })
    {
        Slapback unit;
        unit.prepare ({ c.rate, 256, 1 });
        EXPECT_EQ (unit.getMaximumDelaySamples(), c.maximumDelay) << c.rate;
        EXPECT_NEAR (unit.getHighPassCoefficient(), c.hp, 1.0e-4f) << c.rate;
        EXPECT_NEAR (unit.getLowPassCoefficient(), c.lp, 1.0e-4f) << c.rate;
    }
}

TEST (SlapbackTests, ChannelsBeyondTheSecondAreUntouched)
{
    Slapback unit;
    prepareOn (unit, 48000.0, { 50.0f, 0.5f, 0.35f });
    const auto input = uniformNoise (3, 6000, 7);
    auto buffer = input;
    render (unit, buffer);
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (2), input.getReadPointer (2), sizeof (float) * 6000), 0);
}

TEST (SlapbackTests, InThePassbandEachRepeatFallsByTheRepeatsAmountAbout9dB)
{
    // A 1 kHz burst sits where the 120 Hz high-pass and the 5 kHz low-pass barely act, so each
    // repeat is 20 log10(0.35) = -9.1 dB below the one before, less a fraction of a dB of filtering.
    Slapback unit;
    prepareOn (unit, 48000.0, { 65.0f, 0.5f, 0.35f });
    auto buffer = makeSine (1, 12480, 48000.0, 1000.0, 0.5f);
    for (int i = 960; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.0f);
    render (unit, buffer);
    const auto* out = buffer.getReadPointer (0);
    const double first = energy (out, 3120, 6240), second = energy (out, 6240, 9360), third = energy (out, 9360, 12480);
    for (const double drop : { 10.0 * std::log10 (second / first), 10.0 * std::log10 (third / second) })
    {
        EXPECT_LT (drop, -9.1);
        EXPECT_GT (drop, -9.6);
    }
}

// The processor runs equal channels once and hands channel 0 to channel 1 when they part: one-channel
// blocks advance the glides and fade exactly as two-channel blocks do, and after the hand-over channel 1
// repeats what it would have repeated had it had channel 0's input all along.
TEST (SlapbackTests, SecondChannelTakesOverTheFirstAfterOneChannelBlocks)
{
    std::vector<float> signal (96000);
    juce::Random random (5);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float) (0.6 * std::exp (-8.0 * std::fmod (i / 48000.0, 0.25)) * std::sin (2.0 * pi * 196.0 * i / 48000.0))
                    + 0.02f * (random.nextFloat() - 0.5f);
    const auto change = [] (Slapback& unit, int start)
    {
        if (start == 38400) // in the one-channel stretch: a time glide and a fade out and in
        {
            unit.setTimeMs (77.5f);
            unit.setFeedback (0.3f);
        }
        unit.setEnabled (start < 40000 || start >= 44000);
    };
    for (const bool sync : { true, false })
    {
        Slapback unit, twin;
        prepareOn (unit, 48000.0, { 55.0f, 0.4f, 0.2f });
        prepareOn (twin, 48000.0, { 55.0f, 0.4f, 0.2f });
        const auto r = secondChannelTakeOver (unit, twin, signal, 19200, 57600, 128, sync, change);
        EXPECT_TRUE (r.firstChannelIdentical);
        EXPECT_EQ (r.secondChannelIdenticalAfterSync, sync);
    }
}

TEST (SlapbackTests, BeforePrepareItPassesTheInputUntouched)
{
    Slapback unit;
    unit.setEnabled (true);
    auto buffer = makeSine (2, 256, 48000.0, 440.0, 0.5f);
    const auto original = buffer;
    render (unit, buffer, 128);
    EXPECT_TRUE (bitIdentical (buffer, original));
}
