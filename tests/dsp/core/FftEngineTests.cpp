// The FFT engine against a plain double-precision DFT, in JUCE's layouts, and as the engine juce::dsp::FFT
// now runs on.
#include <gtest/gtest.h>

#include "dsp/core/FftEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using tamborn64::ComplexFft;
using tamborn64::RealFft;

namespace
{
using Cd = std::complex<double>;

// Reference transform, summed directly in double precision. The forward direction uses a negative
// exponent and no scaling; the inverse uses a positive one and divides by n, so an inverse after a
// forward gives the input back. The engine's results are compared against these conventions.
std::vector<Cd> dft (const std::vector<Cd>& x, bool inverse)
{
    const auto n = x.size();
    std::vector<Cd> y (n), roots (n);
    const double sign = inverse ? 1.0 : -1.0;
    for (size_t m = 0; m < n; ++m)
        roots[m] = std::polar (1.0, sign * 2.0 * M_PI * (double) m / (double) n);
    for (size_t k = 0; k < n; ++k)
    {
        Cd sum = 0.0;
        // The roots repeat after n steps, so k * j is reduced modulo n: with n = 8, k = 3 and j =
        // 5, the product 15 picks root 7.
        for (size_t j = 0; j < n; ++j)
            sum += x[j] * roots[(k * j) % n];
        y[k] = inverse ? sum / (double) n : sum;
    }
    return y;
}

std::vector<float> randomFloats (size_t count, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> v (count);
    for (auto& x : v)
        x = u (random);
    return v;
}

// Float rounding grows with log2 of the size; relative to the largest value of the exact result.
double tolerance (int order, double largest) { return 1.5e-7 * (order + 2) * std::max (largest, 1.0e-30); }

// Gives tolerance() its scale, so that the permitted error follows the size of the exact result.
double largestMagnitude (const std::vector<Cd>& v)
{
    double m = 0.0;
    for (const auto& c : v)
        m = std::max (m, std::abs (c));
    return m;
}
} // namespace

// Order 0 is the one-point transform, which has to return its input in both directions.
TEST (FftEngineTests, ComplexTransformsMatchTheDftForEverySizeUpTo4096)
{
    for (int order = 0; order <= 12; ++order)
    {
        SCOPED_TRACE (order);
        const int n = 1 << order;
        const ComplexFft fft (order);
        ASSERT_EQ (fft.getSize(), n);
        const auto values = randomFloats ((size_t) 2 * n, (unsigned) order + 1);
        std::vector<std::complex<float>> data (n);
        std::vector<Cd> exact (n);
        for (int i = 0; i < n; ++i)
        {
            data[(size_t) i] = { values[(size_t) 2 * i], values[(size_t) 2 * i + 1] };
            exact[(size_t) i] = { values[(size_t) 2 * i], values[(size_t) 2 * i + 1] };
        }

        for (bool inverse : { false, true })
        {
            // The engine transforms in place, so each direction starts from a fresh copy of the
            // same input.
            auto transformed = data;
            if (inverse)
                fft.inverse (transformed.data());
            else
                fft.forward (transformed.data());
            const auto reference = dft (exact, inverse);
            double worst = 0.0;
            for (int i = 0; i < n; ++i)
                worst = std::max (worst, std::abs (Cd (transformed[(size_t) i]) - reference[(size_t) i]));
            // At order 12 the bound is 1.5e-7 * 14 = 2.1e-6 of the largest exact bin. As the
            // reference inverse divides by n, an engine inverse without that scaling would miss
            // it.
            EXPECT_LT (worst, tolerance (order, largestMagnitude (reference))) << (inverse ? "inverse" : "forward");
        }
    }
}

TEST (FftEngineTests, RealForwardGivesTheFullSpectrumInJuceLayout)
{
    for (int order = 1; order <= 12; ++order)
    {
        SCOPED_TRACE (order);
        const int n = 1 << order;
        const RealFft fft (order);
        // The n real samples go in packed at the front, and the n complex bins come out over the
        // whole 2n floats, which is why the buffer is twice the signal's length.
        auto buffer = randomFloats ((size_t) 2 * n, 50u + (unsigned) order); // the upper half is scratch
        std::vector<Cd> exact (n);
        for (int i = 0; i < n; ++i)
            exact[(size_t) i] = buffer[(size_t) i];
        fft.forward (buffer.data());
        const auto reference = dft (exact, false);
        double worst = 0.0;
        // Bin k sits at floats 2k and 2k + 1. The bins above n/2 are checked too: for n = 8, bin 5
        // (floats 10 and 11) must hold the conjugate of bin 3.
        for (int k = 0; k < n; ++k)
            worst = std::max (worst, std::abs (Cd (buffer[(size_t) 2 * k], buffer[(size_t) 2 * k + 1]) - reference[(size_t) k]));
        EXPECT_LT (worst, tolerance (order, largestMagnitude (reference)));
    }
}

TEST (FftEngineTests, RealInverseUsesTheLowerHalfOfTheSpectrumAndScalesByTheSize)
{
    for (int order = 1; order <= 12; ++order)
    {
        SCOPED_TRACE (order);
        const int n = 1 << order;
        const RealFft fft (order);
        // A real signal's spectrum in bins 0 .. n/2, with stray imaginary parts at 0 and n/2 and noise
        // in the bins above: the inverse must read neither.
        const auto signal = randomFloats ((size_t) n, 90u + (unsigned) order);
        std::vector<Cd> exact (n);
        for (int i = 0; i < n; ++i)
            exact[(size_t) i] = signal[(size_t) i];
        const auto spectrum = dft (exact, false);
        // Noise fills the buffer first, then bins 0 to n/2 are written over it. For n = 8 that
        // replaces floats 0 to 9 and leaves noise in 10 to 15.
        auto buffer = randomFloats ((size_t) 2 * n, 7u);
        for (int k = 0; k <= n / 2; ++k)
        {
            buffer[(size_t) 2 * k] = (float) spectrum[(size_t) k].real();
            buffer[(size_t) 2 * k + 1] = (float) spectrum[(size_t) k].imag();
        }
        // Floats 1 and n + 1 are the imaginary parts of bins 0 and n/2, which are zero for a real
        // signal. An inverse that used them would no longer return the signal.
        buffer[1] = 0.75f;
        buffer[(size_t) n + 1] = -0.5f;

        fft.inverse (buffer.data());
        double worst = 0.0, largest = 0.0;
        for (int i = 0; i < n; ++i)
        {
            worst = std::max (worst, std::abs ((double) buffer[(size_t) i] - (double) signal[(size_t) i]));
            largest = std::max (largest, std::abs ((double) signal[(size_t) i]));
        }
        // Four times the forward allowance: the spectrum was already rounded to float before the
        // inverse adds its own rounding.
        EXPECT_LT (worst, tolerance (order, largest) * 4.0);
        // The inverse leaves n real samples, and the other half of the buffer must be cleared to
        // exactly zero.
        for (int i = n; i < 2 * n; ++i)
            ASSERT_EQ (buffer[(size_t) i], 0.0f);
    }
}

TEST (FftEngineTests, JuceFftRunsOnThisEngine)
{
    // The comparisons below are exact, so they only make sense if JUCE really runs on this engine;
    // another one could round differently.
    ASSERT_TRUE (tamborn64::isFftEngineInstalled());
    // Order 13 goes past the 4096 points that the DFT comparisons reach.
    for (int order : { 2, 9, 13 })
    {
        SCOPED_TRACE (order);
        const int n = 1 << order;
        juce::dsp::FFT juceFft (order);
        const RealFft real (order);
        const ComplexFft complex (order);

        auto a = randomFloats ((size_t) 2 * n, 3u);
        auto b = a;
        juceFft.performRealOnlyForwardTransform (a.data());
        real.forward (b.data());
        EXPECT_EQ (a, b);
        // Both inverses start from the forward results just found equal, so a mismatch here
        // belongs to the inverse.
        juceFft.performRealOnlyInverseTransform (a.data());
        real.inverse (b.data());
        EXPECT_EQ (a, b);

        const auto values = randomFloats ((size_t) 2 * n, 4u);
        std::vector<std::complex<float>> input (n), viaJuce (n);
        for (int i = 0; i < n; ++i)
            input[(size_t) i] = { values[(size_t) 2 * i], values[(size_t) 2 * i + 1] };
        auto direct = input;
        // JUCE writes to a separate output while the engine works in place, hence the copy taken
        // beforehand. The last argument selects the inverse.
        juceFft.perform (input.data(), viaJuce.data(), true);
        complex.inverse (direct.data());
        EXPECT_EQ (viaJuce, direct);
    }
}
