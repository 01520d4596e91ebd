#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/pedals/Echo.h"

#include <array>
#include <cmath>
#include <vector>

using namespace tamborn64;

namespace
{
constexpr double rate48k = 48000.0;
constexpr double twoPi = 2.0 * testhelpers::pi;

Echo makeEcho (double sampleRate, float timeMs, float sustain, float mix, int numChannels = 2)
{
    Echo echo;
    echo.prepare ({ sampleRate, 512, (juce::uint32) numChannels });
    echo.setParameters (timeMs, sustain, mix);
    echo.reset(); // start on the settings, without glides
    return echo;
}

void render (Echo& echo, juce::AudioBuffer<float>& buffer, int blockSize)
{
    testhelpers::renderInBlocks (buffer, blockSize, [&] (juce::dsp::AudioBlock<float>& block)
    {
        echo.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
}

// The tape wobble in samples at sample index t (the four sines start at phase 0).
double wobbleSamples (double t, double fs)
{
    const auto s = [&] (double hz) { return std::sin (twoPi * hz * t / fs); };
    const double mod = 0.85 * s (0.31) + 0.11 * (s (6.1) + 0.55 * s (0.61 * 6.1)) + 0.32 * s (0.037);
    return mod * 0.35e-3 * fs;
}

// First sample index at which the read position has reached a sample written at time 0.
int expectedArrival (double delaySamples, double fs)
{
    for (int t = 0;; ++t)
        if (t >= delaySamples + wobbleSamples (t, fs))
            return t;
}

// The echo in double: a history addressed by age, 4-point Lagrange interpolation, one-pole filters.
struct ReferenceEcho
{
    double fs;
    std::vector<double> history; // history[k] = value written at sample k
    double lpA = 0, lpB = 0, lpC = 0, hpX = 0, hpY = 0;

    double coefficient (double hz) const { return std::exp (-twoPi * hz / fs); }

    double process (int t, double x, double delay, double fb, double mix)
    {
        const double s = 1.5 * std::tanh (x / 0.75);
        const int m = (int) std::floor (delay) - 1;
        const double u = delay - m; // position among the four nodes, 1..2
        double v = 0.0;
        for (int k = 0; k < 4; ++k)
        {
            double weight = 1.0;
            for (int j = 0; j < 4; ++j)
                if (j != k)
                    weight *= (u - j) / (double) (k - j);
            const int index = t - (m + k);
            v += weight * (index >= 0 ? history[(size_t) index] : 0.0);
        }
        const double cA = coefficient (3200.0), cB = coefficient (5200.0), cC = coefficient (3600.0);
        const double rc = 1.0 / (twoPi * 180.0), cH = rc / (1.0 / fs + rc);
        lpB = lpB * cB + (1.0 - cB) * v;
        const double h = (lpB + hpY - hpX) * cH;
        hpX = lpB;
        hpY = h;
        lpC = lpC * cC + (1.0 - cC) * h;
        lpA = lpA * cA + (1.0 - cA) * 0.92 * std::tanh (1.15 * (s + fb * lpC));
        history.push_back (lpA);
        return (1.0 - mix) * s + mix * 1.25 * h;
    }
};
} // namespace

TEST (EchoTests, MixZeroGivesTheSaturatedInputExactly)
{
    auto echo = makeEcho (rate48k, 340.0f, 0.5f, 0.0f);
    juce::AudioBuffer<float> buffer (2, 48000);
    juce::Random random (9);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, -2.0f + 4.0f * (float) i / (float) buffer.getNumSamples()); // a ramp over -2..2
        buffer.setSample (1, i, 2.0f * (random.nextFloat() - 0.5f));
    }
    const auto input = buffer;
    render (echo, buffer, 128);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = input.getSample (ch, i);
            // The correctly rounded value of the saturation curve, not just a close one.
            ASSERT_EQ (buffer.getSample (ch, i), (float) (1.5 * std::tanh ((double) x / 0.75))) << "ch " << ch << " x " << x;
        }

    // Full scale in: 1.5 tanh(4/3).
    auto one = makeEcho (rate48k, 340.0f, 0.0f, 0.0f, 1);
    juce::AudioBuffer<float> unit (1, 1);
    unit.setSample (0, 0, 1.0f);
    render (one, unit, 1);
    EXPECT_NEAR (unit.getSample (0, 0), 1.5 * std::tanh (4.0 / 3.0), 1.0e-6);
    EXPECT_NEAR (unit.getSample (0, 0), 1.305, 5.0e-4);
}

TEST (EchoTests, FirstEchoOfAnImpulseArrivesAtTheSetTime)
{
    struct Case { double rate; float timeMs; };
    for (const auto c : { Case { rate48k, 60.0f }, Case { rate48k, 340.0f }, Case { rate48k, 700.0f }, Case { 44100.0, 700.0f },
                          Case { 96000.0, 250.0f } })
    {
        auto echo = makeEcho (c.rate, c.timeMs, 0.0f, 1.0f, 1);
        const double delay = c.rate * c.timeMs / 1000.0;
        const int length = (int) delay + 200;
        auto buffer = testhelpers::makeImpulse (1, length, 0, 0.5f);
        render (echo, buffer, 256);
        const auto* out = buffer.getReadPointer (0);

        // The wobble moves the arrival by at most half a millisecond.
        const int arrival = expectedArrival (delay, c.rate);
        EXPECT_LE (std::abs (arrival - delay), 0.5e-3 * c.rate) << c.timeMs;

        // Nothing before it (the cubic interpolation looks one sample ahead) ...
        const int first = testhelpers::firstAbove (out, length, 1.0e-7f);
        EXPECT_GE (first, arrival - 2) << c.timeMs;
        EXPECT_LE (first, arrival) << c.timeMs;
        // ... and the echo's peak right there.
        int peakAt = first;
        for (int i = first; i < std::min (length, first + 50); ++i)
            if (std::abs (out[i]) > std::abs (out[peakAt]))
                peakAt = i;
        EXPECT_LE (std::abs (peakAt - arrival), 2) << c.timeMs;
        EXPECT_GT (std::abs (out[peakAt]), 0.05f) << c.timeMs;
    }
}

TEST (EchoTests, TracksADoublePrecisionModelThroughATimeGlide)
{
    for (const double fs : { 44100.0, rate48k })
    {
        auto echo = makeEcho (fs, 120.0f, 0.5f, 0.6f);
        const int length = (int) (1.5 * fs);
        const int change = (int) (0.5 * fs);
        juce::AudioBuffer<float> buffer (2, length);
        juce::Random random (21);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const double burst = (i % 9000) < 3000 ? 1.0 : 0.0; // plucks, so the echoes stand alone
                buffer.setSample (ch, i, (float) (burst * (0.6 * std::sin (twoPi * (196.0 + 50 * ch) * i / fs)
                                                           + 0.2 * (random.nextFloat() - 0.5))));
            }
        const auto input = buffer;

        juce::dsp::AudioBlock<float> whole (buffer);
        auto first = whole.getSubBlock (0, (size_t) change);
        auto second = whole.getSubBlock ((size_t) change);
        echo.process (juce::dsp::ProcessContextReplacing<float> (first));
        echo.setParameters (180.0f, 0.5f, 0.6f);
        echo.process (juce::dsp::ProcessContextReplacing<float> (second));

        const double oldDelay = fs * 0.120, newDelay = fs * 0.180;
        const int glideSteps = (int) std::floor (0.04 * fs);
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            ReferenceEcho reference { fs, {} };
            for (int t = 0; t < length; ++t)
            {
                const int k = t - change + 1; // glide step, 1 at the first sample after the change
                const double base = k <= 0 ? oldDelay : (k >= glideSteps ? newDelay : oldDelay + (newDelay - oldDelay) * k / glideSteps);
                const double delay = base + wobbleSamples (t, fs);
                const double y = reference.process (t, input.getSample (ch, t), delay, 0.7, 0.6);
                worst = std::max (worst, std::abs (y - buffer.getSample (ch, t)));
            }
        }
        EXPECT_LT (worst, 5.0e-4) << fs;
    }
}

TEST (EchoTests, FullSustainSelfOscillatesButStaysBounded)
{
    for (const float mix : { 0.16f, 0.5f, 1.0f })
        for (const float timeMs : { 60.0f, 700.0f })
        {
            auto echo = makeEcho (rate48k, timeMs, 1.0f, mix);
            const int length = 20 * 48000;
            juce::AudioBuffer<float> buffer (2, length);
            buffer.clear();
            juce::Random random (4);
            for (int i = 0; i < 24000; ++i) // half a second of a hard-hit chord, then silence
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, (float) (0.7 * std::sin (twoPi * 110.0 * i / rate48k)
                                                      + 0.3 * std::sin (twoPi * 330.0 * i / rate48k) + 0.2 * (random.nextFloat() - 0.5)));
            render (echo, buffer, 512);

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto* out = buffer.getReadPointer (ch);
                for (int i = 0; i < length; ++i)
                    ASSERT_TRUE (std::isfinite (out[i])) << i;
                EXPECT_LT (testhelpers::peak (out, 0, length), 1.5) << mix << " " << timeMs;
                // Still ringing at full strength 19 seconds after the last note.
                EXPECT_GT (testhelpers::rms (out, length - 48000, 48000), 0.05 * mix) << mix << " " << timeMs;
            }
        }
}

TEST (EchoTests, OffPassesTheInputExactlyWhileTheLineKeepsRecording)
{
    Echo echo;
    echo.setEnabled (false);
    echo.prepare ({ rate48k, 512, 2 });
    echo.setParameters (100.0f, 0.0f, 1.0f);
    echo.reset();

    // An impulse played while the pedal is off comes through dry ...
    auto buffer = testhelpers::makeImpulse (2, 2400, 0, 0.5f);
    const auto input = buffer;
    render (echo, buffer, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << i;

    // ... and its echo is heard when the pedal is switched on before the echo time has passed.
    echo.setEnabled (true);
    juce::AudioBuffer<float> later (2, 4800);
    later.clear();
    render (echo, later, 64);
    const int arrival = expectedArrival (4800.0, rate48k) - 2400;
    EXPECT_LE (std::abs (testhelpers::firstAbove (later.getReadPointer (0), 4800, 1.0e-7f) - arrival), 2);

    // Switching off again: exactly the input from 5 ms on.
    echo.setEnabled (false);
    auto tail = testhelpers::makeSine (2, 2000, rate48k, 440.0, 0.3f);
    const auto tailIn = tail;
    render (echo, tail, 100);
    EXPECT_NE (tail.getSample (1, 238), tailIn.getSample (1, 238));
    for (int i = 239; i < 2000; ++i)
        ASSERT_EQ (tail.getSample (1, i), tailIn.getSample (1, i)) << i;
}

TEST (EchoTests, ParametersAreClampedAndNaNFallsBack)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float time, sustain, mix; float usedTime, usedFeedback, usedMix; };
    const Case cases[] = {
        { 2000.0f, 1.0f, 1.0f, 700.0f, 1.4f, 1.0f },
        { 40.0f, 2.0f, 3.0f, 60.0f, 1.4f, 1.0f },
        { nan, nan, nan, 340.0f, 0.0f, 0.0f },
        { 290.0f, -0.5f, -1.0f, 290.0f, 0.0f, 0.0f },
        { 290.0f, 0.21428572f, 0.12f, 290.0f, 0.3f, 0.12f },
    };
    for (const auto& c : cases)
    {
        Echo echo;
        echo.prepare ({ 44100.0, 512, 2 });
        echo.setParameters (c.time, c.sustain, c.mix);
        EXPECT_EQ (echo.getTimeMs(), c.usedTime);
        EXPECT_NEAR (echo.getFeedback(), c.usedFeedback, 1.0e-6f);
        EXPECT_EQ (echo.getMix(), c.usedMix);
        EXPECT_NEAR (echo.getDelayTargetSamples(), 44.1 * c.usedTime, 0.01);
    }
    // The longest time plus the widest wobble stays inside the line: 30870 + 23.6 < 31047 at 44.1 kHz.
    Echo echo;
    echo.prepare ({ 44100.0, 512, 2 });
    EXPECT_EQ (echo.getMaximumDelaySamples(), 31047.0f);
}

// The processor runs equal channels once and hands channel 0 to channel 1 when they part: one-channel
// blocks advance the wobble, glides and fade exactly as two-channel blocks do, and after the hand-over
// channel 1 repeats what it would have repeated had it had channel 0's input all along.
TEST (EchoTests, SecondChannelTakesOverTheFirstAfterOneChannelBlocks)
{
    std::vector<float> signal ((size_t) rate48k * 2);
    juce::Random random (5);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float) (0.6 * std::exp (-8.0 * std::fmod (i / rate48k, 0.25)) * std::sin (twoPi * 196.0 * i / rate48k))
                    + 0.02f * (random.nextFloat() - 0.5f);
    const auto change = [] (Echo& echo, int start)
    {
        if (start == 38400) // in the one-channel stretch: a time glide and a fade out and in
            echo.setParameters (180.0f, 0.8f, 0.5f);
        echo.setEnabled (start < 40000 || start >= 44000);
    };
    for (const bool sync : { true, false })
    {
        auto unit = makeEcho (rate48k, 120.0f, 0.7f, 0.5f), twin = makeEcho (rate48k, 120.0f, 0.7f, 0.5f);
        const auto r = testhelpers::secondChannelTakeOver (unit, twin, signal, 19200, 57600, 128, sync, change);
        EXPECT_TRUE (r.firstChannelIdentical);
        EXPECT_EQ (r.secondChannelIdenticalAfterSync, sync);
    }
}
