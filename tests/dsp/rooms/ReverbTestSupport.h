#pragma once

// Shared by the plate and chamber tests: plain values to the units' normalised inputs, and
// independent double-precision models of both reverbs built from plain circular buffers.

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace reverbtest
{
struct Settings
{
    float decaySeconds = 2.0f;
    float dampingHighHz = 6000.0f;
    float dampingLowHz = 120.0f;
    float diffusionPercent = 75.0f;
    float highPassHz = 100.0f;
    float lowPassHz = 5000.0f;
    float preDelayMs = 80.0f;
    float levelDb = 0.0f;
};

// The parameter ranges' normalisation, clamped to 0..1.
struct Normalised
{
    float decay, highDamping, lowDamping, diffusion, highPass, lowPass, preDelay;
};

inline float unit (float x) { return std::min (1.0f, std::max (0.0f, x)); }

inline Normalised normalise (const Settings& s)
{
    return { unit ((s.decaySeconds - 0.3f) / 5.7f), unit ((s.dampingHighHz - 18000.0f) / -17300.0f),
             unit ((s.dampingLowHz - 50.0f) / 450.0f), unit (s.diffusionPercent / 100.0f),
             unit ((s.highPassHz - 20.0f) / 1180.0f), unit ((s.lowPassHz - 2000.0f) / 10000.0f),
             unit (s.preDelayMs / 200.0f) };
}

// Settings with the damping doing nothing: high damping at 18 kHz, low damping amount 0.
inline Settings undamped (float decaySeconds)
{
    Settings s;
    s.decaySeconds = decaySeconds;
    s.dampingHighHz = 18000.0f;
    s.dampingLowHz = 50.0f;
    s.preDelayMs = 0.0f;
    return s;
}

inline double clampCutoff (double hz, double rate) { return hz < 10.0 ? 10.0 : std::min (hz, 0.45 * rate); }
inline double lowPassCoefficient (double hz, double rate) { return std::exp (-2.0 * juce::MathConstants<double>::pi * clampCutoff (hz, rate) / rate); }
inline double highPassCoefficient (double hz, double rate)
{
    const double rc = 1.0 / (2.0 * juce::MathConstants<double>::pi * clampCutoff (hz, rate));
    return rc / (1.0 / rate + rc);
}

// A circular buffer read d samples back (d may be fractional, read before the write).
struct Ring
{
    std::vector<double> data;
    long written = 0;

    explicit Ring (size_t size = 1) : data (size, 0.0) {}
    double at (long back) const // back >= 1: the sample written that many periods ago
    {
        const long n = (long) data.size();
        return data[(size_t) (((written - back) % n + n) % n)];
    }
    double read (double delay) const
    {
        const long whole = (long) std::floor (delay);
        const double frac = delay - (double) whole;
        const double a = at (whole), b = at (whole + 1);
        return a + frac * (b - a);
    }
    void write (double x) { data[(size_t) (written % (long) data.size())] = x; ++written; }
};
// Runs a unit and its reference model on 0.75 s of noise in 128-sample blocks, handing the unit `after`
// Over samples [from, to): the worst difference between the wet signal (output minus the dry input) and
// the model's step, and the largest wet sample of the model, folded into worst and largest.
template <typename Model>
void compareWet (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, Model& model,
                 int from, int to, double& worst, double& largest)
{
    for (int i = from; i < to; ++i)
    {
        const auto [l, r] = model.step (input.getSample (0, i), input.getSample (1, i));
        worst = std::max ({ worst, std::abs (output.getSample (0, i) - input.getSample (0, i) - l),
                            std::abs (output.getSample (1, i) - input.getSample (1, i) - r) });
        largest = std::max ({ largest, std::abs (l), std::abs (r) });
    }
}

// every block from sample 12032 on (as the parameter pull does) and retargeting the model once there.
// Returns the worst wet-signal difference and the largest wet sample of the model.
template <typename Unit, typename Model>
std::pair<double, double> compareAcrossAChange (Unit& unit, Model& model, const Settings& after, juce::int64 seed)
{
    const int length = 36000, change = 12032, block = 128;
    juce::AudioBuffer<float> buffer (2, length);
    juce::Random random (seed);
    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, i < 30000 ? random.nextFloat() - 0.5f : 0.0f);
    const juce::AudioBuffer<float> input (buffer);

    double worst = 0.0, largest = 0.0;
    for (int start = 0; start < length; start += block)
    {
        if (start >= change)
        {
            unit.set (after);
            if (start == change)
                model.retarget (after);
        }
        const int count = std::min (block, length - start);
        juce::dsp::AudioBlock<float> b (buffer);
        unit.reverb.process (b.getSubBlock ((size_t) start, (size_t) count));
        compareWet (buffer, input, model, start, start + count, worst, largest);
    }
    return { worst, largest };
}
} // namespace reverbtest
