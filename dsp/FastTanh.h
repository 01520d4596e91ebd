#pragma once

#include <cmath>

namespace tamborn64
{
// tanh through one exp instead of the library's expm1-based tanh: the amplifier evaluates ten of these per
// oversampled sample and channel. Away from zero 1 - 2 / (e^2|x| + 1) is within a few ulp; near zero, where
// that form cancels, the odd series is exact to double precision.
inline double tanhViaExp (double x) noexcept
{
    const double ax = std::abs (x);
    if (ax < 1.0e-3)
    {
        const double x2 = x * x;
        return x * (1.0 - x2 * (1.0 / 3.0 - x2 * (2.0 / 15.0)));
    }
    if (! (ax < 20.0)) // tanh(20) rounds to 1; NaN falls through to the library
        return ax == ax ? std::copysign (1.0, x) : x;
    const double t = 1.0 - 2.0 / (std::exp (2.0 * ax) + 1.0);
    return std::copysign (t, x);
}

// Single-precision tanh evaluated in double and rounded once, so it stays within an ulp of std::tanh (float).
inline float tanhViaExp (float x) noexcept
{
    return (float) tanhViaExp ((double) x);
}

// The two ways the amplifier evaluates its curves. The library form is the plain one (the single-precision
// curves are the library's double tanh rounded once, so both forms round the same value); the fast form uses
// the exp-based tanh and multiplies by the triode's reciprocal headroom instead of dividing three times.
struct LibraryTanh
{
    static constexpr bool useReciprocalHeadroom = false;
    static double tanh (double x) noexcept { return std::tanh (x); }
    static float tanh (float x) noexcept { return (float) std::tanh ((double) x); }
};

struct ExpTanh
{
    static constexpr bool useReciprocalHeadroom = true;
    static double tanh (double x) noexcept { return tanhViaExp (x); }
    static float tanh (float x) noexcept { return tanhViaExp (x); }
};
} // namespace tamborn64
