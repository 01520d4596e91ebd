#include "dsp/core/FftEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
 #define TAMBORN64_FFT_SSE 1
#else
 #define TAMBORN64_FFT_SSE 0
#endif

namespace tamborn64
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

std::complex<float> unitRoot (double turns)
{
    return { (float) std::cos (twoPi * turns), (float) std::sin (twoPi * turns) };
}
} // namespace

ComplexFft::ComplexFft (int order)
{
    order = std::clamp (order, 0, 20);
    size = 1 << order;
    for (int i = 0; i < size; ++i)
    {
        std::uint32_t r = 0;
        for (int b = 0; b < order; ++b)
            r |= (std::uint32_t) ((i >> b) & 1) << (order - 1 - b);
        if ((std::uint32_t) i < r)
            swapPairs.insert (swapPairs.end(), { (std::uint32_t) i, r });
    }

    for (int length = 4; length <= size; length <<= 1)
        for (int k = 0; k < length / 2; ++k)
        {
            const auto w = unitRoot (-(double) k / length);
            stageReal.insert (stageReal.end(), { w.real(), w.real() });
            stageImagForward.insert (stageImagForward.end(), { -w.imag(), w.imag() });
            stageImagInverse.insert (stageImagInverse.end(), { w.imag(), -w.imag() });
        }
}

void ComplexFft::inverse (Complex* data, bool scaled) const noexcept
{
    transform (data, true);
    if (scaled && size > 1)
    {
        const float scale = 1.0f / (float) size;
        auto* f = reinterpret_cast<float*> (data);
        for (int i = 0; i < 2 * size; ++i)
            f[i] *= scale;
    }
}

#if TAMBORN64_FFT_SSE
namespace
{
// b w for two butterflies: b [wr wr] + swap(b) [-wi wi], the scalar form's operations in each lane.
inline __m128 twiddle (__m128 b, const float* wr, const float* wi) noexcept
{
    const __m128 swapped = _mm_shuffle_ps (b, b, _MM_SHUFFLE (2, 3, 0, 1));
    return _mm_add_ps (_mm_mul_ps (b, _mm_loadu_ps (wr)), _mm_mul_ps (swapped, _mm_loadu_ps (wi)));
}

// x (+ or -) y with y's lanes negated where the mask has its sign bit: x - y computed as x + (-y), which
// IEEE arithmetic rounds identically.
inline __m128 addSigned (__m128 x, __m128 y, __m128 signMask) noexcept
{
    return _mm_add_ps (x, _mm_xor_ps (y, signMask));
}

inline __m128 swapPairs (__m128 v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)); }
inline __m128 reverseComplex (__m128 v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2)); }
} // namespace
#endif

// Iterative radix-2, decimation in time, on interleaved floats (std::complex products check for
// infinities on every multiplication, which costs more than the butterfly itself). With the twiddles
// stored per stage as [wr wr] and [-wi wi], the product b w is b [wr wr] + swap(b) [-wi wi], two
// butterflies at a time with the same operations in each lane as the scalar form. The stages run in pairs
// (lengths 2 and 4 first, then 8 and 16, ...), each pair in one pass over the data with the points of both
// stages in registers: the same arithmetic as one pass per stage, half the memory traffic.
void ComplexFft::transform (Complex* data, bool inverseDirection) const noexcept
{
    if (size < 2)
        return;

    for (size_t p = 0; p < swapPairs.size(); p += 2)
        std::swap (data[swapPairs[p]], data[swapPairs[p + 1]]);

    auto* d = reinterpret_cast<float*> (data);
    const float* wr = stageReal.data();
    const float* wi = inverseDirection ? stageImagInverse.data() : stageImagForward.data();

#if TAMBORN64_FFT_SSE
    if (size == 2)
    {
        const float ar = d[0], ai = d[1], br = d[2], bi = d[3];
        d[0] = ar + br;
        d[1] = ai + bi;
        d[2] = ar - br;
        d[3] = ai - bi;
        return;
    }

    // Lengths 2 (no twiddles) and 4, four points at a time.
    const __m128 negateUpper = _mm_setr_ps (0.0f, 0.0f, -0.0f, -0.0f);
    for (int i = 0; i < 2 * size; i += 8)
    {
        const __m128 v0 = _mm_loadu_ps (d + i), v1 = _mm_loadu_ps (d + i + 4);
        const __m128 a = addSigned (_mm_movelh_ps (v0, v0), _mm_movehl_ps (v0, v0), negateUpper);
        const __m128 b = addSigned (_mm_movelh_ps (v1, v1), _mm_movehl_ps (v1, v1), negateUpper);
        const __m128 t = twiddle (b, wr, wi);
        _mm_storeu_ps (d + i, _mm_add_ps (a, t));
        _mm_storeu_ps (d + i + 4, _mm_sub_ps (a, t));
    }
    wr += 4;
    wi += 4;

    int length = 8;
    for (; 2 * length <= size; length *= 4)
    {
        // Stage `length` on the four quarters of each group of 2 x length points, then stage 2 x length.
        const float* wr2 = wr + length;
        const float* wi2 = wi + length;
        for (int start = 0; start < size; start += 2 * length)
        {
            float* q0 = d + 2 * start;
            float* q1 = q0 + length;
            float* q2 = q0 + 2 * length;
            float* q3 = q0 + 3 * length;
            for (int k = 0; k < length; k += 4)
            {
                const __m128 a0 = _mm_loadu_ps (q0 + k), a1 = _mm_loadu_ps (q1 + k);
                const __m128 a2 = _mm_loadu_ps (q2 + k), a3 = _mm_loadu_ps (q3 + k);
                const __m128 t1 = twiddle (a1, wr + k, wi + k);
                const __m128 t3 = twiddle (a3, wr + k, wi + k);
                const __m128 b0 = _mm_add_ps (a0, t1), b1 = _mm_sub_ps (a0, t1);
                const __m128 b2 = _mm_add_ps (a2, t3), b3 = _mm_sub_ps (a2, t3);
                const __m128 u2 = twiddle (b2, wr2 + k, wi2 + k);
                const __m128 u3 = twiddle (b3, wr2 + length + k, wi2 + length + k);
                _mm_storeu_ps (q0 + k, _mm_add_ps (b0, u2));
                _mm_storeu_ps (q2 + k, _mm_sub_ps (b0, u2));
                _mm_storeu_ps (q1 + k, _mm_add_ps (b1, u3));
                _mm_storeu_ps (q3 + k, _mm_sub_ps (b1, u3));
            }
        }
        wr += 3 * length;
        wi += 3 * length;
    }

    if (length <= size)
    {
        // One stage left over.
        for (int start = 0; start < size; start += length)
        {
            float* a = d + 2 * start;
            float* b = a + length;
            for (int k = 0; k < length; k += 4)
            {
                const __m128 t = twiddle (_mm_loadu_ps (b + k), wr + k, wi + k);
                const __m128 av = _mm_loadu_ps (a + k);
                _mm_storeu_ps (a + k, _mm_add_ps (av, t));
                _mm_storeu_ps (b + k, _mm_sub_ps (av, t));
            }
        }
    }
#else
    // Length-2 butterflies need no twiddles.
    for (int i = 0; i < 2 * size; i += 4)
    {
        const float ar = d[i], ai = d[i + 1], br = d[i + 2], bi = d[i + 3];
        d[i] = ar + br;
        d[i + 1] = ai + bi;
        d[i + 2] = ar - br;
        d[i + 3] = ai - bi;
    }

    for (int length = 4; length <= size; length <<= 1)
    {
        const int halfLength = length >> 1;
        for (int start = 0; start < size; start += length)
        {
            float* a = d + 2 * start;
            float* b = a + 2 * halfLength;
            for (int k = 0; k < 2 * halfLength; k += 2)
            {
                const float br = b[k], bi = b[k + 1];
                const float tr = br * wr[k] + bi * wi[k];
                const float ti = bi * wr[k + 1] + br * wi[k + 1];
                const float ar = a[k], ai = a[k + 1];
                a[k] = ar + tr;
                a[k + 1] = ai + ti;
                b[k] = ar - tr;
                b[k + 1] = ai - ti;
            }
        }
        wr += length;
        wi += length;
    }
#endif
}

RealFft::RealFft (int order)
    : size (1 << std::clamp (order, 1, 21)),
      half (size / 2),
      halfTransform (std::clamp (order, 1, 21) - 1)
{
    splitTwiddles.resize ((size_t) half / 2 + 1);
    for (int k = 0; k <= half / 2; ++k)
        splitTwiddles[(size_t) k] = unitRoot (-(double) k / size);
}

// Two real samples per complex value: Z = FFT(x[2n] + i x[2n+1]) holds the transforms of the even and odd
// samples, E[k] = (Z[k] + conj Z[M-k]) / 2 and O[k] = -i (Z[k] - conj Z[M-k]) / 2, and with T = W^k O[k]
// the spectrum is X[k] = E + T, X[M-k] = conj(E - T) (M = size / 2, W = e^(-2 pi i / size)).
void RealFft::forward (float* d) const noexcept
{
    forwardHalf (d);

    // The negative frequencies, which JUCE's layout carries too: X[size - k] = conj X[k].
    int k = 1;
#if TAMBORN64_FFT_SSE
    const __m128 conjugate = _mm_setr_ps (0.0f, -0.0f, 0.0f, -0.0f);
    for (; k + 1 < half; k += 2)
        _mm_storeu_ps (d + 2 * (size - k - 1), reverseComplex (_mm_xor_ps (_mm_loadu_ps (d + 2 * k), conjugate)));
#endif
    for (; k < half; ++k)
    {
        d[2 * (size - k)] = d[2 * k];
        d[2 * (size - k) + 1] = -d[2 * k + 1];
    }
}

void RealFft::forwardHalf (float* d) const noexcept
{
    halfTransform.forward (reinterpret_cast<std::complex<float>*> (d));

    const float r0 = d[0], i0 = d[1];
    d[0] = r0 + i0;
    d[1] = 0.0f;
    d[2 * half] = r0 - i0;
    d[2 * half + 1] = 0.0f;

    const auto* w = reinterpret_cast<const float*> (splitTwiddles.data());
    int k = 1;
#if TAMBORN64_FFT_SSE
    // Bins k and k + 1 with their mirrors M - k and M - k - 1, lane by lane the scalar operations below
    // (a - b as a + (-b)); the middle bin, whose mirror is itself, stays with the scalar loop.
    const __m128 conjugate = _mm_setr_ps (0.0f, -0.0f, 0.0f, -0.0f);
    const __m128 negateReal = _mm_setr_ps (-0.0f, 0.0f, -0.0f, 0.0f);
    const __m128 half05 = _mm_set1_ps (0.5f);
    const __m128 plusMinusHalf = _mm_setr_ps (0.5f, -0.5f, 0.5f, -0.5f);
    for (; k + 1 < half / 2; k += 2)
    {
        const int m = half - k;
        const __m128 z = _mm_loadu_ps (d + 2 * k);
        const __m128 y = reverseComplex (_mm_loadu_ps (d + 2 * (m - 1)));
        const __m128 e = _mm_mul_ps (half05, addSigned (z, y, conjugate));                     // er, ei
        const __m128 o = _mm_mul_ps (plusMinusHalf, addSigned (swapPairs (z), swapPairs (y), conjugate)); // orr, oi
        const __m128 wv = _mm_loadu_ps (w + 2 * k);
        const __m128 wrv = _mm_shuffle_ps (wv, wv, _MM_SHUFFLE (2, 2, 0, 0));
        const __m128 wiv = _mm_shuffle_ps (wv, wv, _MM_SHUFFLE (3, 3, 1, 1));
        const __m128 t = addSigned (_mm_mul_ps (wrv, o), _mm_mul_ps (wiv, swapPairs (o)), negateReal); // tr, ti
        _mm_storeu_ps (d + 2 * k, _mm_add_ps (e, t));
        _mm_storeu_ps (d + 2 * (m - 1), reverseComplex (_mm_xor_ps (_mm_sub_ps (e, t), conjugate)));
    }
#endif
    for (; k <= half / 2; ++k)
    {
        const int m = half - k;
        const float zr = d[2 * k], zi = d[2 * k + 1], yr = d[2 * m], yi = d[2 * m + 1];
        const float er = 0.5f * (zr + yr), ei = 0.5f * (zi - yi);
        const float orr = 0.5f * (zi + yi), oi = -0.5f * (zr - yr);
        const float wr = w[2 * k], wi = w[2 * k + 1];
        const float tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
        d[2 * k] = er + tr;
        d[2 * k + 1] = ei + ti;
        d[2 * m] = er - tr;
        d[2 * m + 1] = -(ei - ti);
    }
}

// The way back: E[k] = X[k] + conj X[M-k], O[k] = (X[k] - conj X[M-k]) conj W^k (both twice their value,
// which the 1 / size scale takes care of), Z[k] = E + i O and Z[M-k] = conj E + i conj O, then an unscaled
// inverse transform of half the size gives x[2n] + i x[2n+1].
void RealFft::inverse (float* d) const noexcept
{
    inverseIntoLowerHalf (d);
    std::fill (d + size, d + 2 * size, 0.0f);
}

void RealFft::inverseIntoLowerHalf (float* d) const noexcept
{
    const float scale = 1.0f / (float) size;
    {
        const float x0 = d[0], xm = d[2 * half];
        d[0] = scale * (x0 + xm);
        d[1] = scale * (x0 - xm);
    }

    const auto* w = reinterpret_cast<const float*> (splitTwiddles.data());
    int k = 1;
#if TAMBORN64_FFT_SSE
    const __m128 conjugate = _mm_setr_ps (0.0f, -0.0f, 0.0f, -0.0f);
    const __m128 negateReal = _mm_setr_ps (-0.0f, 0.0f, -0.0f, 0.0f);
    const __m128 negateAll = _mm_set1_ps (-0.0f);
    const __m128 scaleV = _mm_set1_ps (scale);
    for (; k + 1 < half / 2; k += 2)
    {
        const int m = half - k;
        const __m128 x = _mm_loadu_ps (d + 2 * k);
        const __m128 y = reverseComplex (_mm_loadu_ps (d + 2 * (m - 1)));
        const __m128 e = addSigned (x, y, conjugate);  // er = xr + yr, ei = xi - yi
        const __m128 dv = addSigned (x, y, negateReal); // dr = xr - yr, di = xi + yi
        const __m128 wv = _mm_loadu_ps (w + 2 * k);
        const __m128 wrv = _mm_shuffle_ps (wv, wv, _MM_SHUFFLE (2, 2, 0, 0));
        const __m128 wiv = _mm_xor_ps (_mm_shuffle_ps (wv, wv, _MM_SHUFFLE (3, 3, 1, 1)), negateAll);
        const __m128 o = addSigned (_mm_mul_ps (dv, wrv), _mm_mul_ps (swapPairs (dv), wiv), negateReal); // orr, oi
        const __m128 os = swapPairs (o); // oi, orr
        _mm_storeu_ps (d + 2 * k, _mm_mul_ps (scaleV, addSigned (e, os, negateReal)));          // er - oi, ei + orr
        _mm_storeu_ps (d + 2 * (m - 1), reverseComplex (_mm_mul_ps (scaleV, addSigned (os, e, conjugate)))); // oi + er, orr - ei
    }
#endif
    for (; k <= half / 2; ++k)
    {
        const int m = half - k;
        const float xr = d[2 * k], xi = d[2 * k + 1], yr = d[2 * m], yi = d[2 * m + 1];
        const float er = xr + yr, ei = xi - yi;
        const float dr = xr - yr, di = xi + yi;
        const float wr = w[2 * k], wi = -w[2 * k + 1];
        const float orr = dr * wr - di * wi, oi = dr * wi + di * wr;
        // Z[k] = E + i O; Z[M-k] = conj E + i conj O.
        d[2 * k] = scale * (er - oi);
        d[2 * k + 1] = scale * (ei + orr);
        d[2 * m] = scale * (er + oi);
        d[2 * m + 1] = scale * (orr - ei);
    }

    halfTransform.inverse (reinterpret_cast<std::complex<float>*> (d), false);
}
} // namespace tamborn64

//==============================================================================
// JUCE's FFT picks the engine of highest priority that accepts a size. Its engine interface lives inside
// juce_FFT.cpp; the definitions below repeat it token for token (a class may be defined in several
// translation units when the definitions are identical), so an engine of ours joins the same list.
namespace juce
{
namespace dsp
{
struct FFT::Instance
{
    virtual ~Instance() = default;
    virtual void perform (const Complex<float>* input, Complex<float>* output, bool inverse) const noexcept = 0;
    virtual void performRealOnlyForwardTransform (float*, bool) const noexcept = 0;
    virtual void performRealOnlyInverseTransform (float*) const noexcept = 0;
};

struct FFT::Engine
{
    Engine (int priorityToUse) : enginePriority (priorityToUse)
    {
        auto& list = getEngines();
        list.add (this);
        std::sort (list.begin(), list.end(), [] (Engine* a, Engine* b) { return b->enginePriority < a->enginePriority; });
    }

    virtual ~Engine() = default;

    virtual FFT::Instance* create (int order) const = 0;

    //==============================================================================
    static FFT::Instance* createBestEngineForPlatform (int order)
    {
        for (auto* engine : getEngines())
            if (auto* instance = engine->create (order))
                return instance;

        jassertfalse;  // This should never happen as the fallback engine should always work!
        return nullptr;
    }

private:
    static Array<Engine*>& getEngines()
    {
        static Array<Engine*> engines;
        return engines;
    }

    int enginePriority; // used so that faster engines have priority over slower ones
};

template <typename InstanceToUse>
struct FFT::EngineImpl  : public FFT::Engine
{
    EngineImpl() : FFT::Engine (InstanceToUse::priority)        {}
    FFT::Instance* create (int order) const override            { return InstanceToUse::create (order); }
};
} // namespace dsp
} // namespace juce

namespace tamborn64
{
namespace
{
struct JuceFftInstance : public juce::dsp::FFT::Instance
{
    // Above JUCE's fallback (-1), below the platform libraries (3 and up).
    static constexpr int priority = 0;

    static JuceFftInstance* create (int order)
    {
        if (order < 1 || order > 20)
            return nullptr;
        return new JuceFftInstance (order);
    }

    explicit JuceFftInstance (int order) : complex (order), real (order) {}

    void perform (const juce::dsp::Complex<float>* input, juce::dsp::Complex<float>* output, bool inverse) const noexcept override
    {
        if (input != output)
            std::copy (input, input + complex.getSize(), output);
        if (inverse)
            complex.inverse (output);
        else
            complex.forward (output);
    }

    void performRealOnlyForwardTransform (float* data, bool) const noexcept override { real.forward (data); }
    void performRealOnlyInverseTransform (float* data) const noexcept override { real.inverse (data); }

    ComplexFft complex;
    RealFft real;
};

juce::dsp::FFT::EngineImpl<JuceFftInstance> juceFftEngine;
} // namespace

bool isFftEngineInstalled() noexcept
{
    return true;
}
} // namespace tamborn64
