/*
 * Filters one or two channels in place through a second-order section that carries two state
 * values per channel from call to call. Stereo calls take both channels through one SSE2 loop
 * where that is available and otherwise run the scalar loop twice. Both routes evaluate the same
 * expressions in the same order and share the state arrays, so mono and stereo calls can follow
 * each other. New coefficients leave the states alone; reset zeroes them.
 */
#include "dsp/core/StereoBiquad.h"

#include <juce_dsp/juce_dsp.h>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define TAMBORN64_STEREO_BIQUAD_SSE2 1
#else
 #define TAMBORN64_STEREO_BIQUAD_SSE2 0
#endif

namespace tamborn64
{
void StereoBiquad::setCoefficients (const std::array<double, 6>& c) noexcept
{
    // JUCE multiplies by the reciprocal of a0 rather than dividing: the same here, for the same rounding.
    const auto a0 = c[3];
    // With a zero a0 all five coefficients become 0: the next two outputs are the old s1 and s2,
    // then silence.
    const auto a0Inv = a0 != 0.0 ? 1.0 / a0 : 0.0;
    coeffs = { c[0] * a0Inv, c[1] * a0Inv, c[2] * a0Inv, c[4] * a0Inv, c[5] * a0Inv };
}

void StereoBiquad::reset() noexcept
{
    s1[0] = s1[1] = s2[0] = s2[1] = 0.0;
}

void StereoBiquad::snapStates (int channel) noexcept
{
    juce::dsp::util::snapToZero (s1[channel]);
    juce::dsp::util::snapToZero (s2[channel]);
}

void StereoBiquad::processChannel (int channel, double* data, int numSamples) noexcept
{
    const auto [b0, b1, b2, a1, a2] = coeffs;
    auto lv1 = s1[channel];
    auto lv2 = s2[channel];
    for (int i = 0; i < numSamples; ++i)
    {
        const auto input = data[i];
        const auto output = (input * b0) + lv1;
        data[i] = output;
        // Uses the previous sample's lv2, so it must run before the next line overwrites it.
        lv1 = (input * b1) - (output * a1) + lv2;
        lv2 = (input * b2) - (output * a2);
    }
    s1[channel] = lv1;
    s2[channel] = lv2;
    // Snapping waits until the loop is done, so it affects the next call's start and not the
    // samples just written.
    snapStates (channel);
}

void StereoBiquad::process (double* channel0, double* channel1, int numSamples) noexcept
{
    if (channel1 == nullptr)
    {
        processChannel (0, channel0, numSamples);
        return;
    }

   #if TAMBORN64_STEREO_BIQUAD_SSE2
    // Lane 0 is channel 0, lane 1 channel 1; mul, add and sub are the scalar IEEE operations lane by lane.
    const auto b0 = _mm_set1_pd (coeffs[0]);
    const auto b1 = _mm_set1_pd (coeffs[1]);
    const auto b2 = _mm_set1_pd (coeffs[2]);
    const auto a1 = _mm_set1_pd (coeffs[3]);
    const auto a2 = _mm_set1_pd (coeffs[4]);
    // Aligned loads rely on the alignas (16) of the state arrays; the audio pointers are read one
    // double at a time and need no such alignment.
    auto lv1 = _mm_load_pd (s1);
    auto lv2 = _mm_load_pd (s2);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto input = _mm_loadh_pd (_mm_load_sd (channel0 + i), channel1 + i);
        const auto output = _mm_add_pd (_mm_mul_pd (input, b0), lv1);
        _mm_storel_pd (channel0 + i, output);
        _mm_storeh_pd (channel1 + i, output);
        lv1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (input, b1), _mm_mul_pd (output, a1)), lv2);
        lv2 = _mm_sub_pd (_mm_mul_pd (input, b2), _mm_mul_pd (output, a2));
    }
    _mm_store_pd (s1, lv1);
    _mm_store_pd (s2, lv2);
    snapStates (0);
    snapStates (1);
   #else
    processChannel (0, channel0, numSamples);
    processChannel (1, channel1, numSamples);
   #endif
}
} // namespace tamborn64
