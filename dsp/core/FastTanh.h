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

// Constants of expNonNegative and the rational fits, shared with their two-lane forms.
constexpr double thirtyTwoOverLn2 = 46.166241308446828;
constexpr double ln2Hi = 6.93147180369123816490e-01 / 32.0;
constexpr double ln2Lo = 1.90821492927058770002e-10 / 32.0;
// Rounds to the nearest integer by adding and taking away 1.5 x 2^52, which leaves the integer in the
// low bits of the sum: shorter than the round trip through an integer register.
constexpr double roundingShifter = 6755399441055744.0;

// An odd rational fit of tanh, x P(x^2) / Q(x^2) with q[0] = 1, for |x| <= limit (the argument is clamped
// there). All coefficients of the fits below are positive, so the sums cannot cancel.
template <int degree>
struct OddRational
{
    static_assert (degree >= 3 && degree <= 8);
    double p[degree + 1];
    double q[degree + 1];
    double limit;
};

// Degree 8 over 8, relative error below 6e-13; beyond 16 tanh is 1 within 3e-14.
constexpr OddRational<8> longFit {
    { 1.0000000000005164, 0.15742358847747397, 6.7968173469187194e-03, 1.2265589765029250e-04,
      1.0480172311525792e-06, 4.2059025980846820e-09, 7.0809660070872536e-12, 3.7930436809982841e-15,
      2.7133814530893053e-19 },
    { 1.0, 0.49075692181556588, 3.7049124610243683e-02, 1.0063618340492334e-03, 1.2424334028257759e-05,
      7.3294764164429327e-08, 1.9466330070079680e-10, 1.9462245693880090e-13, 4.6627991212874490e-17 },
    16.0
};
// Degree 6 over 6, relative error below 1.1e-10; from tools/fit_tanh.py.
constexpr OddRational<6> shortFit {
    { 0.999999999894313, 0.14369759732840381, 0.004801193618357739, 5.342160559330937e-05,
      2.0439943477287001e-07, 2.1875915778472505e-10, 2.8467143168639605e-14 },
    { 1.0, 0.4770309296557194, 0.030478171756770193, 0.0005769410724644257, 3.8002391525676893e-06,
      8.047856065287937e-09, 3.6646840536687775e-12 },
    16.0
};
// Degree 7 over 7, relative error below 4.3e-13; from tools/fit_tanh.py --numerator 7 --denominator 7.
constexpr OddRational<7> triodeFit {
    { 0.9999999999995817, 0.14745102464867627, 0.005333040650863602, 7.042566626643003e-05, 3.7683534262374857e-07,
      7.788384230196641e-10, 4.906546968259399e-13, 4.043691040420809e-17 },
    { 1.0, 0.4807843579773997, 0.032261159985038694, 0.0006878185591844391, 5.765493055935696e-06,
      1.9467223479832872e-08, 2.3299290158336163e-11, 6.4850346577823514e-15 },
    16.0
};
// Degree 5 over 5, relative error below 7.2e-11 on |x| <= 9.5; from 9.5 on, tanh rounds to 1 in single
// precision, and so does the fit there. From tools/fit_tanh.py --numerator 5 --denominator 5 --limit 9.5.
constexpr OddRational<5> singleFit {
    { 0.9999999999306348, 0.14081511287747472, 0.004402375842288947, 4.1667486106402567e-05, 1.0771436857705348e-07,
      3.460688293319167e-11 },
    { 1.0, 0.4741484454702826, 0.029118525639150607, 0.0004963029177734422, 2.5476514410499336e-06,
      2.8234452718228187e-09 },
    9.5
};

// P and Q of a fit at y = x^2, summed in pairs (Estrin) rather than one after the other. Sum is a scalar or
// a register type; both forms do the same operations in the same order.
template <typename Sum, int degree, typename Coefficient>
inline Sum estrin (Sum y, Sum y2, Sum y4, Coefficient&& c) noexcept
{
    const Sum low = (c (0) + c (1) * y) + (c (2) + c (3) * y) * y2;
    if constexpr (degree == 8)
        return (low + ((c (4) + c (5) * y) + (c (6) + c (7) * y) * y2) * y4) + c (8) * (y4 * y4);
    else if constexpr (degree == 7)
        return low + ((c (4) + c (5) * y) + (c (6) + c (7) * y) * y2) * y4;
    else if constexpr (degree == 6)
        return low + ((c (4) + c (5) * y) + c (6) * y2) * y4;
    else if constexpr (degree == 5)
        return low + (c (4) + c (5) * y) * y4;
    else if constexpr (degree == 4)
        return low + c (4) * y4;
    else
        return low;
}

#if TAMBORN64_FAST_TANH_SSE2
// A register holding (a, b), with the scalar operators, for evaluating p and q side by side.
struct PairD { __m128d v; };
inline PairD operator+ (PairD a, PairD b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
inline PairD operator* (PairD a, PairD b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
#endif

// c P(c^2) / Q(c^2) with c = x clamped to the limit (std::max / std::min in this order pass a NaN through).
template <int degree>
inline double evaluate (const OddRational<degree>& fit, double x) noexcept
{
    const double c = std::min (std::max (x, -fit.limit), fit.limit);
    const double y = c * c;
    const double y2 = y * y;
    const double y4 = degree >= 4 ? y2 * y2 : 0.0;
#if TAMBORN64_FAST_TANH_SSE2
    // p and q share their form: one pair of lanes evaluates both with the same operations, half the
    // instructions of two scalar sums and bit for bit the same result.
    const PairD pq = estrin<PairD, degree> (PairD { _mm_set1_pd (y) }, PairD { _mm_set1_pd (y2) },
                                            PairD { _mm_set1_pd (y4) },
                                            [&fit] (int k) { return PairD { _mm_set_pd (fit.q[k], fit.p[k]) }; });
    const double p = _mm_cvtsd_f64 (pq.v);
    const double q = _mm_cvtsd_f64 (_mm_unpackhi_pd (pq.v, pq.v));
#else
    const double p = estrin<double, degree> (y, y2, y4, [&fit] (int k) { return fit.p[k]; });
    const double q = estrin<double, degree> (y, y2, y4, [&fit] (int k) { return fit.q[k]; });
#endif
    return c * p / q;
}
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
    return detail::evaluate (detail::longFit, x);
}

// Single precision: evaluated in double and rounded once, as the library form.
inline float tanhRational (float x) noexcept
{
    return (float) tanhRational ((double) x);
}


// tanh to 1.1e-10 relative, one multiply-add level shorter than tanhRational: for the power stage's shaping,
// whose double result the signal takes in single precision.
inline double tanhRationalShort (double x) noexcept
{
    return detail::evaluate (detail::shortFit, x);
}

// tanh by the degree-5 fit (7.2e-11 relative), for a result the caller takes in single precision: rounded
// once, it is the correctly rounded value almost everywhere, in two thirds of the operations of the
// degree-8 form.
inline double tanhToSingle (double x) noexcept
{
    return detail::evaluate (detail::singleFit, x);
}

inline float tanhRationalSingle (float x) noexcept
{
    return (float) tanhToSingle ((double) x);
}

// tanh to 4.3e-13 relative: the triodes' curves, whose result subtracts tanh of the operating point.
inline double tanhRationalTriode (double x) noexcept
{
    return detail::evaluate (detail::triodeFit, x);
}

// The ways the amplifier evaluates its curves. The library form is the plain one: every curve is the library's
// double tanh (the single-precision ones rounded once). The fast form may differ from it by less than a
// 24-bit dithered input changes the chain's sound (the null test of the faster forms): its triodes take the
// degree-7 fit (4.3e-13), its single-precision curves the degree-5 fit, and it multiplies by reciprocals
// where the plain form divides. (The fast form's power-stage shaping is a curve of its own, in the amp.)
struct LibraryTanh
{
    static constexpr bool useReciprocals = false;
    static double tanh (double x) noexcept { return std::tanh (x); }
    static float tanh (float x) noexcept { return (float) std::tanh ((double) x); }
};

struct RationalTanh
{
    static constexpr bool useReciprocals = true;
    static double tanh (double x) noexcept { return tanhRationalTriode (x); }
    static float tanh (float x) noexcept { return tanhRationalSingle (x); }
};
} // namespace tamborn64
