#pragma once

// Shared by the plate and chamber tests: plain values to the units' normalised inputs, and
// independent double-precision models of both reverbs built from plain circular buffers.

#include <juce_dsp/juce_dsp.h>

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
} // namespace reverbtest
