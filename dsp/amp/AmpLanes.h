#pragma once

#include "dsp/amp/ShapingCurve.h"
#include "dsp/core/FastTanh.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define TAMBORN64_AMP_LANES 1
#else
 #define TAMBORN64_AMP_LANES 0
#endif

#if TAMBORN64_AMP_LANES
namespace tamborn64::lanes
{
// Two audio channels side by side in one register, for the amplifier's stereo path. Every operator is the
// single IEEE operation of the scalar code, lane by lane, so each lane rounds exactly as the scalar code does:
// the expressions below are written in the scalar code's order and give bit-identical results.
//
// F2 holds two floats, repeated in the upper half (a, b, a, b), so the unused lanes compute the same values
// and raise no floating-point condition the scalar code would not. D2 holds two doubles.
struct F2 { __m128 v; };
struct D2 { __m128d v; };

inline F2 f2 (float a, float b) noexcept { return { _mm_setr_ps (a, b, a, b) }; }
inline F2 f2 (float a) noexcept { return { _mm_set1_ps (a) }; }
inline D2 d2 (double a, double b) noexcept { return { _mm_setr_pd (a, b) }; }
inline D2 d2 (double a) noexcept { return { _mm_set1_pd (a) }; }
inline float lane0 (F2 x) noexcept { return _mm_cvtss_f32 (x.v); }
inline float lane1 (F2 x) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (1, 1, 1, 1))); }
inline double lane0 (D2 x) noexcept { return _mm_cvtsd_f64 (x.v); }
inline double lane1 (D2 x) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (x.v, x.v)); }

inline D2 toDouble (F2 x) noexcept { return { _mm_cvtps_pd (x.v) }; }
inline F2 toFloat (D2 x) noexcept
{
    const __m128 r = _mm_cvtpd_ps (x.v);
    return { _mm_movelh_ps (r, r) };
}

inline F2 operator+ (F2 a, F2 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
inline F2 operator- (F2 a, F2 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
inline F2 operator* (F2 a, F2 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
inline F2 operator/ (F2 a, F2 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
inline F2 operator+ (float a, F2 b) noexcept { return f2 (a) + b; }
inline F2 operator- (float a, F2 b) noexcept { return f2 (a) - b; }
inline F2 operator* (float a, F2 b) noexcept { return f2 (a) * b; }
inline F2 operator+ (F2 a, float b) noexcept { return a + f2 (b); }
inline F2 operator- (F2 a, float b) noexcept { return a - f2 (b); }
inline F2 operator* (F2 a, float b) noexcept { return a * f2 (b); }
inline F2 operator/ (F2 a, float b) noexcept { return a / f2 (b); }

inline D2 operator+ (D2 a, D2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
inline D2 operator- (D2 a, D2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
inline D2 operator* (D2 a, D2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
inline D2 operator/ (D2 a, D2 b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
inline D2 operator+ (double a, D2 b) noexcept { return d2 (a) + b; }
inline D2 operator- (double a, D2 b) noexcept { return d2 (a) - b; }
inline D2 operator* (double a, D2 b) noexcept { return d2 (a) * b; }
inline D2 operator/ (double a, D2 b) noexcept { return d2 (a) / b; }
inline D2 operator+ (D2 a, double b) noexcept { return a + d2 (b); }
inline D2 operator- (D2 a, double b) noexcept { return a - d2 (b); }
inline D2 operator* (D2 a, double b) noexcept { return a * d2 (b); }
inline D2 operator/ (D2 a, double b) noexcept { return a / d2 (b); }
inline D2 operator- (D2 a) noexcept { return { _mm_xor_pd (a.v, _mm_set1_pd (-0.0)) }; }

// Masks: all ones in a lane where the comparison holds (false for a NaN, except !=).
struct M2 { __m128 v; };
struct MD2 { __m128d v; };
inline M2 operator< (F2 a, F2 b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
inline M2 operator> (F2 a, F2 b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
inline M2 operator!= (F2 a, F2 b) noexcept { return { _mm_cmpneq_ps (a.v, b.v) }; }
inline M2 operator&& (M2 a, M2 b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
inline M2 operator|| (M2 a, M2 b) noexcept { return { _mm_or_ps (a.v, b.v) }; }
inline MD2 operator< (D2 a, D2 b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
inline MD2 operator> (D2 a, D2 b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
inline MD2 operator!= (D2 a, D2 b) noexcept { return { _mm_cmpneq_pd (a.v, b.v) }; }
inline bool anyLane (M2 m) noexcept { return (_mm_movemask_ps (m.v) & 3) != 0; }

inline F2 select (M2 m, F2 a, F2 b) noexcept { return { _mm_or_ps (_mm_and_ps (m.v, a.v), _mm_andnot_ps (m.v, b.v)) }; }
inline D2 select (MD2 m, D2 a, D2 b) noexcept { return { _mm_or_pd (_mm_and_pd (m.v, a.v), _mm_andnot_pd (m.v, b.v)) }; }
// m ? a : 0
inline F2 keep (M2 m, F2 a) noexcept { return { _mm_and_ps (m.v, a.v) }; }
inline D2 keep (MD2 m, D2 a) noexcept { return { _mm_and_pd (m.v, a.v) }; }

inline F2 abs (F2 x) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), x.v) }; }
inline D2 abs (D2 x) noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), x.v) }; }
// std::max (a, b) is (a < b) ? b : a and std::min (a, b) is (b < a) ? b : a, NaNs and signed zeros included;
// maxps/minps return their second operand unless the first one wins.
inline F2 stdMax (F2 a, F2 b) noexcept { return { _mm_max_ps (b.v, a.v) }; }
inline F2 stdMin (F2 a, F2 b) noexcept { return { _mm_min_ps (b.v, a.v) }; }
inline D2 stdMax (D2 a, D2 b) noexcept { return { _mm_max_pd (b.v, a.v) }; }
inline D2 stdMin (D2 a, D2 b) noexcept { return { _mm_min_pd (b.v, a.v) }; }
// The amplifier's clamp: std::min (std::max (x, lo), hi).
inline F2 clamp (F2 x, float lo, float hi) noexcept { return stdMin (stdMax (x, f2 (lo)), f2 (hi)); }

// expNonNegative in both lanes; x within 0..40.
inline D2 expNonNegative (D2 x) noexcept
{
    using namespace detail;
    const D2 shifted = x * thirtyTwoOverLn2 + roundingShifter;
    const D2 kd = shifted - roundingShifter;
    const __m128i k = _mm_and_si128 (_mm_castpd_si128 (shifted.v), _mm_set1_epi64x (0xffffffff));
    const D2 r = (x - kd * ln2Hi) - kd * ln2Lo;

    const D2 r2 = r * r;
    const D2 er = (1.0 + r) + r2 * ((0.5 + r * (1.0 / 6.0)) + r2 * ((1.0 / 24.0) + r * (1.0 / 120.0)));

    const __m128i bits = _mm_slli_epi64 (_mm_add_epi64 (_mm_srli_epi64 (k, 5), _mm_set1_epi64x (1023)), 52);
    const D2 scale { _mm_castsi128_pd (bits) };
    const int j0 = _mm_cvtsi128_si32 (k) & 31;
    const int j1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (k, _MM_SHUFFLE (3, 2, 3, 2))) & 31;
    const D2 fraction { _mm_loadh_pd (_mm_load_sd (&exp2Fractions[(size_t) j0]), &exp2Fractions[(size_t) j1]) };
    return er * fraction * scale;
}

// tanhViaExp in both lanes, its three cases chosen per lane.
inline D2 tanhViaExp (D2 x) noexcept
{
    const D2 ax = abs (x);
    const D2 x2 = x * x;
    const D2 series = x * (1.0 - x2 * (1.0 / 3.0 - x2 * (2.0 / 15.0)));

    // Lanes at 20 or beyond (or NaN) take the limit below; capped (a NaN becomes 40), their exp stays finite.
    const D2 capped { _mm_min_pd ((2.0 * ax).v, _mm_set1_pd (40.0)) };
    const D2 t = 1.0 - 2.0 / (expNonNegative (capped) + 1.0);
    const __m128d sign = _mm_and_pd (x.v, _mm_set1_pd (-0.0));
    const D2 signedT { _mm_or_pd (t.v, sign) };
    const D2 one { _mm_or_pd (_mm_set1_pd (1.0), sign) };
    const MD2 isNumber { _mm_cmpeq_pd (ax.v, ax.v) };
    const D2 limit = select (isNumber, one, x);
    const MD2 inRange = ax < d2 (20.0);
    const MD2 small = ax < d2 (1.0e-3);
    // Both lanes on the exp form is the usual case: a predicted branch keeps the selects off the chain.
    if (_mm_movemask_pd (_mm_andnot_pd (small.v, inRange.v)) == 3)
        return signedT;
    return select (small, series, select (inRange, signedT, limit));
}

// detail::evaluate in both lanes.
template <int degree>
inline D2 evaluate (const detail::OddRational<degree>& fit, D2 x) noexcept
{
    // Within the limits (the usual case) the clamp returns x: a predicted branch keeps it off the chain.
    const MD2 inside { _mm_cmple_pd (abs (x).v, _mm_set1_pd (fit.limit)) };
    const D2 c = _mm_movemask_pd (inside.v) == 3 ? x : stdMin (stdMax (x, d2 (-fit.limit)), d2 (fit.limit));
    const D2 y = c * c;
    const D2 y2 = y * y;
    const D2 y4 = degree >= 4 ? y2 * y2 : d2 (0.0);
    const D2 p = detail::estrin<D2, degree> (y, y2, y4, [&fit] (int k) { return d2 (fit.p[k]); });
    const D2 q = detail::estrin<D2, degree> (y, y2, y4, [&fit] (int k) { return d2 (fit.q[k]); });
    return c * p / q;
}

inline D2 tanhRational (D2 x) noexcept { return evaluate (detail::longFit, x); }
inline F2 tanhRational (F2 x) noexcept { return toFloat (tanhRational (toDouble (x))); }
inline D2 tanhRationalShort (D2 x) noexcept { return evaluate (detail::shortFit, x); }
inline D2 tanhRationalTriode (D2 x) noexcept { return evaluate (detail::triodeFit, x); }
inline F2 tanhRationalSingle (F2 x) noexcept { return toFloat (evaluate (detail::singleFit, toDouble (x))); }

// shaping::curve in both lanes, each with its own segment.
inline D2 shapingCurve (D2 z) noexcept
{
    const D2 c = stdMin (stdMax (z, d2 (-shaping::limit)), d2 (shaping::limit));
    const D2 position = (c + shaping::limit) * shaping::segmentsPerUnit;
    const __m128i truncated = _mm_cvttpd_epi32 (position.v);
    const int s0 = std::clamp (_mm_cvtsi128_si32 (truncated), 0, shaping::segments - 1);
    const int s1 = std::clamp (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (truncated, _MM_SHUFFLE (1, 1, 1, 1))), 0, shaping::segments - 1);
    const D2 u = 2.0 * (position - d2 ((double) s0, (double) s1)) - 1.0;
    const auto& p0 = shaping::table[(size_t) s0];
    const auto& p1 = shaping::table[(size_t) s1];
    const auto coefficient = [&] (size_t k) { return D2 { _mm_loadh_pd (_mm_load_sd (&p0[k]), &p1[k]) }; };
    const D2 r = ((((coefficient (5) * u + coefficient (4)) * u + coefficient (3)) * u + coefficient (2)) * u + coefficient (1)) * u
               + coefficient (0);
    return c * r;
}
} // namespace tamborn64::lanes
#endif
