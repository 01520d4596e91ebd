#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define TAMBORN64_FAST_TANH_SSE2 1
#else
 #define TAMBORN64_FAST_TANH_SSE2 0
#endif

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

// Constants of expNonNegative and tanhRational, shared with their two-lane forms.
constexpr double thirtyTwoOverLn2 = 46.166241308446828;
constexpr double ln2Hi = 6.93147180369123816490e-01 / 32.0;
constexpr double ln2Lo = 1.90821492927058770002e-10 / 32.0;
// Rounds to the nearest integer by adding and taking away 1.5 x 2^52, which leaves the integer in the
// low bits of the sum: shorter than the round trip through an integer register.
constexpr double roundingShifter = 6755399441055744.0;

constexpr double rationalLimit = 16.0;
constexpr double rp0 = 1.0000000000005164, rp1 = 0.15742358847747397, rp2 = 6.7968173469187194e-03,
                 rp3 = 1.2265589765029250e-04, rp4 = 1.0480172311525792e-06, rp5 = 4.2059025980846820e-09,
                 rp6 = 7.0809660070872536e-12, rp7 = 3.7930436809982841e-15, rp8 = 2.7133814530893053e-19;
constexpr double rq1 = 0.49075692181556588, rq2 = 3.7049124610243683e-02, rq3 = 1.0063618340492334e-03,
                 rq4 = 1.2424334028257759e-05, rq5 = 7.3294764164429327e-08, rq6 = 1.9466330070079680e-10,
                 rq7 = 1.9462245693880090e-13, rq8 = 4.6627991212874490e-17;
} // namespace detail

// e^x for 0 <= x < 700, inline and without the library's error handling: x = (32 m + j) ln2 / 32 + r with
// |r| <= ln2 / 64, so e^x = 2^m 2^(j/32) e^r, with e^r by its series to r^5 (relative error below 3e-15).
inline double expNonNegative (double x) noexcept
{
    using namespace detail;
    constexpr double shifter = roundingShifter;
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

// tanh without exp: x P(x^2) / Q(x^2), a rational fit of degree 8 over 8 in x^2 on |x| <= 16 (relative error
// below 6e-13; beyond 16 tanh is 1 within 3e-14). All coefficients are positive, so the sums cannot cancel,
// and they are summed in pairs (Estrin) rather than one after the other: the curves of the amp's power stage
// form a feedback loop, so the latency of each tanh is what sets the amp's cost, and here it is one division
// and a few short multiply-add levels instead of exp's longer chain and its division.
inline double tanhRational (double x) noexcept
{
    constexpr double limit = detail::rationalLimit;
    constexpr double p0 = detail::rp0, p1 = detail::rp1, p2 = detail::rp2, p3 = detail::rp3, p4 = detail::rp4,
                     p5 = detail::rp5, p6 = detail::rp6, p7 = detail::rp7, p8 = detail::rp8;
    constexpr double q1 = detail::rq1, q2 = detail::rq2, q3 = detail::rq3, q4 = detail::rq4, q5 = detail::rq5,
                     q6 = detail::rq6, q7 = detail::rq7, q8 = detail::rq8;
    // std::max / std::min in this order pass a NaN through.
    const double c = std::min (std::max (x, -limit), limit);
    const double y = c * c;
    const double y2 = y * y;
    const double y4 = y2 * y2;
    const double y8 = y4 * y4;
#if TAMBORN64_FAST_TANH_SSE2
    // p and q share their form: one pair of lanes evaluates both with the same operations, half the
    // instructions of two scalar sums and bit for bit the same result.
    const auto pair = [] (double a, double b) noexcept { return _mm_set_pd (b, a); };
    const __m128d vy = _mm_set1_pd (y), vy2 = _mm_set1_pd (y2);
    const __m128d low = _mm_add_pd (_mm_add_pd (pair (p0, 1.0), _mm_mul_pd (pair (p1, q1), vy)),
                                    _mm_mul_pd (_mm_add_pd (pair (p2, q2), _mm_mul_pd (pair (p3, q3), vy)), vy2));
    const __m128d high = _mm_add_pd (_mm_add_pd (pair (p4, q4), _mm_mul_pd (pair (p5, q5), vy)),
                                     _mm_mul_pd (_mm_add_pd (pair (p6, q6), _mm_mul_pd (pair (p7, q7), vy)), vy2));
    const __m128d pq = _mm_add_pd (_mm_add_pd (low, _mm_mul_pd (high, _mm_set1_pd (y4))),
                                   _mm_mul_pd (pair (p8, q8), _mm_set1_pd (y8)));
    const double p = _mm_cvtsd_f64 (pq);
    const double q = _mm_cvtsd_f64 (_mm_unpackhi_pd (pq, pq));
#else
    const double p = ((p0 + p1 * y) + (p2 + p3 * y) * y2) + ((p4 + p5 * y) + (p6 + p7 * y) * y2) * y4 + p8 * y8;
    const double q = ((1.0 + q1 * y) + (q2 + q3 * y) * y2) + ((q4 + q5 * y) + (q6 + q7 * y) * y2) * y4 + q8 * y8;
#endif
    return c * p / q;
}

// Single precision: evaluated in double and rounded once, as the library form.
inline float tanhRational (float x) noexcept
{
    return (float) tanhRational ((double) x);
}

// The ways the amplifier evaluates its curves. The library form is the plain one (the single-precision curves
// are the library's double tanh rounded once, so every form rounds the same value). The fast forms multiply by
// the triode's reciprocal headroom instead of dividing three times. The amp's own (RationalTanh) keeps the
// exp form, accurate to a few ulp, for the triodes, whose double results reach the signal through the drive's
// gain; the shaping curves and the single-precision ones, which sit in the power stage's feedback loop, take
// the rational form, shorter in latency. ExpTanh is the exp form throughout.
struct LibraryTanh
{
    static constexpr bool useReciprocalHeadroom = false;
    static double tanh (double x) noexcept { return std::tanh (x); }
    static double tanhShaping (double x) noexcept { return std::tanh (x); }
    static float tanh (float x) noexcept { return (float) std::tanh ((double) x); }
};

struct RationalTanh
{
    static constexpr bool useReciprocalHeadroom = true;
    static double tanh (double x) noexcept { return tanhViaExp (x); }
    static double tanhShaping (double x) noexcept { return tanhRational (x); }
    static float tanh (float x) noexcept { return tanhRational (x); }
};

struct ExpTanh
{
    static constexpr bool useReciprocalHeadroom = true;
    static double tanh (double x) noexcept { return tanhViaExp (x); }
    static double tanhShaping (double x) noexcept { return tanhViaExp (x); }
    static float tanh (float x) noexcept { return tanhViaExp (x); }
};
} // namespace tamborn64
