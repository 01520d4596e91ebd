#pragma once

#include "TestHelpers.h"

#include <cmath>
#include <complex>
#include <vector>

namespace testhelpers
{
// Gain of a per-sample process at one frequency: a sine is rendered through it, and after settleSeconds
// the Goertzel magnitude over a whole number of cycles is divided by the input amplitude.
template <typename PerSample>
double sineGain (PerSample&& process, double sampleRate, double hz, double settleSeconds = 0.5, float amplitude = 0.1f)
{
    const int settle = (int) (settleSeconds * sampleRate);
    const int cycles = std::max (4, (int) std::ceil (0.1 * hz));
    const int length = (int) std::round (cycles * sampleRate / hz);
    std::vector<float> out ((size_t) (settle + length));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = process (amplitude * (float) std::sin (2.0 * pi * hz * (double) i / sampleRate));
    return goertzelMagnitude (out.data(), settle, length, sampleRate, hz) / amplitude;
}

// e^{-j w} at a frequency: the unit delay of a discrete transfer function.
inline std::complex<double> unitDelay (double sampleRate, double hz)
{
    return std::polar (1.0, -2.0 * pi * hz / sampleRate);
}
} // namespace testhelpers
