#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tamborn64
{
namespace detail
{
// 2^(j/32) for j = 0..31.
inline const std::array<double, 32> exp2Fractions = []
{
    std::array<double, 32> table {};
    for (size_t j = 0; j < table.size(); ++j)
        table[j] = std::exp2 ((double) j / 32.0);
    return table;
}();
} // namespace detail

// e^x for 0 <= x < 700, inline and without the library's error handling: x = (32 m + j) ln2 / 32 + r with
// |r| <= ln2 / 64, so e^x = 2^m 2^(j/32) e^r, with e^r by its series to r^5 (relative error below 3e-15).
inline double expNonNegative (double x) noexcept
{
    constexpr double thirtyTwoOverLn2 = 46.166241308446828;
    constexpr double ln2Hi = 6.93147180369123816490e-01 / 32.0;
    constexpr double ln2Lo = 1.90821492927058770002e-10 / 32.0;
    // Rounds to the nearest integer by adding and taking away 1.5 x 2^52, which leaves the integer in the
    // low bits of the sum: shorter than the round trip through an integer register.
    constexpr double shifter = 6755399441055744.0;
    const double shifted = x * thirtyTwoOverLn2 + shifter;
    const double kd = shifted - shifter;
    std::uint64_t shiftedBits;
    std::memcpy (&shiftedBits, &shifted, sizeof (shiftedBits));
    const auto k = (std::uint64_t) (shiftedBits & 0xffffffffu); // 0 <= k < 2^31 for x < 700
    const double r = (x - kd * ln2Hi) - kd * ln2Lo;

    const double r2 = r * r;
    const double er = (1.0 + r) + r2 * ((0.5 + r * (1.0 / 6.0)) + r2 * ((1.0 / 24.0) + r * (1.0 / 120.0)));

    const std::uint64_t bits = ((k >> 5) + 1023) << 52;
    double scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return er * detail::exp2Fractions[(size_t) (k & 31)] * scale;
}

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
    // Beyond 20, 1 - 2 / (e^40 + 1) already rounds to 1; a NaN passes through.
    if (! (ax < 20.0))
        return ax == ax ? std::copysign (1.0, x) : x;
    const double t = 1.0 - 2.0 / (expNonNegative (2.0 * ax) + 1.0);
    return std::copysign (t, x);
}

// Single-precision tanh evaluated in double and rounded once, so it is the correctly rounded value almost
// everywhere (the library's single-precision tanh is an ulp off for about a quarter of its inputs).
inline float tanhViaExp (float x) noexcept
{
    return (float) tanhViaExp ((double) x);
}

// The two ways the amplifier evaluates its curves. The library form is the plain one (the single-precision
// curves are the library's double tanh rounded once, so both forms round the same value); the fast form uses
// the exp-based tanh and multiplies by reciprocals (of the headrooms and the curves' constants) instead of dividing.
struct LibraryTanh
{
    static constexpr bool useReciprocalHeadroom = false;
    static constexpr bool useReciprocals = false; // divides by each constant as written
    static double tanh (double x) noexcept { return std::tanh (x); }
    static float tanh (float x) noexcept { return (float) std::tanh ((double) x); }
};

struct ExpTanh
{
    static constexpr bool useReciprocalHeadroom = true;
    // Multiplies by reciprocals instead of dividing in the power stage: divisions are slow and most of them
    // sit in the stage's feedback loop, where every cycle of latency counts.
    static constexpr bool useReciprocals = true;
    static double tanh (double x) noexcept { return tanhViaExp (x); }
    static float tanh (float x) noexcept { return tanhViaExp (x); }
};
} // namespace tamborn64
