/*
 * Passes each channel through a chain of peaking filters, one per band, and crossfades between
 * input and result when the pedal is switched. Coefficients are worked out only in prepare or when
 * a gain really changes, and are stored alike in both channels' sections next to the separate
 * filter states. The sections keep running while the pedal is off, so their states are current
 * when it fades in.
 */
#include "dsp/pedals/SixBandEq.h"

#include "dsp/core/AudioMath.h"
#include "dsp/core/PedalFade.h"

#include <cmath>

namespace tamborn64
{
template <bool flushEachSample>
float SixBandEq::Section::process (float u) noexcept
{
    // Transposed direct form II: s1 takes the old s2, so it must be updated before s2 is
    // overwritten.
    const auto y = b0 * u + s1;
    s1 = flushTinyIf<flushEachSample> (b1 * u - a1 * y + s2);
    s2 = flushTinyIf<flushEachSample> (b2 * u - a2 * y);
    return y;
}

void SixBandEq::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = std::isfinite (spec.sampleRate) && spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    fadeStep = 1.0 / std::max (fadeSeconds * sampleRate, 1.0);
    reset();
    // The coefficients depend on the sample rate, so they are recomputed here even if the gains
    // are the same.
    updateCoefficients();
}

void SixBandEq::reset() noexcept
{
    fade = enabled ? 1.0 : 0.0;
    for (auto& channel : sections)
        for (auto& s : channel)
            s.s1 = s.s2 = 0.0f;
}

void SixBandEq::setGains (const std::array<float, numBands>& gainsDb) noexcept
{
    std::array<float, numBands> clamped {};
    bool differs = false;
    for (size_t b = 0; b < clamped.size(); ++b)
    {
        // A non-finite gain becomes 0 dB rather than keeping the stored one. Comparing after the
        // clamp means that two different values beyond the limit count as no change.
        clamped[b] = std::isfinite (gainsDb[b]) ? juce::jlimit (-maximumGainDb, maximumGainDb, gainsDb[b]) : 0.0f;
        differs = differs || clamped[b] != bandGainsDb[b];
    }
    if (! differs)
        return;
    // The new coefficients apply at once and the filter states carry on, so a gain change does not
    // restart the filters.
    bandGainsDb = clamped;
    updateCoefficients();
}

void SixBandEq::updateCoefficients() noexcept
{
    // Written as a negation so that a NaN rate returns as well.
    if (! (sampleRate > 0.0))
        return;
    ++coefficientUpdates;

    const auto rate = (float) sampleRate;
    for (size_t b = 0; b < bands.size(); ++b)
    {
        const auto f = juce::jlimit (10.0f, (float) (0.45 * sampleRate), bands[b].frequencyHz);
        // Square root of the linear gain, since the peak gain is A squared: +6 dB gives A of about
        // 1.413 and a peak of 1.995. At 0 dB A is 1, the b and a coefficients match, and the
        // section passes its input unchanged.
        const auto A = std::pow (10.0f, bandGainsDb[b] / 40.0f);
        const auto w = 2.0f * juce::MathConstants<float>::pi * f / rate;
        const auto alpha = std::sin (w) / (2.0f * bands[b].q);
        // Everything is divided by this leading denominator term, so process needs no division.
        const auto D = 1.0f + alpha / A;
        const auto cosine = -2.0f * std::cos (w) / D;

        for (auto& channel : sections)
        {
            auto& s = channel[b];
            s.b0 = (1.0f + alpha * A) / D;
            s.b1 = cosine;
            s.b2 = (1.0f - alpha * A) / D;
            s.a1 = cosine;
            s.a2 = (1.0f - alpha / A) / D;
        }
    }
}

void SixBandEq::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto n = std::min<size_t> (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (n == 0 || numSamples == 0)
        return;
    if (plainForm)
    {
        processWith<true> (block, n);
        return;
    }
    processWith<false> (block, n);
    for (size_t ch = 0; ch < n; ++ch)
        for (auto& s : sections[ch])
        {
            s.s1 = flushTiny (s.s1);
            s.s2 = flushTiny (s.s2);
        }
}

template <bool flushEachSample>
void SixBandEq::processWith (juce::dsp::AudioBlock<float>& block, size_t n) noexcept
{
    const auto numSamples = block.getNumSamples();
    for (size_t i = 0; i < numSamples; ++i)
    {
        stepPedalFade (fade, fadeStep, enabled);

        for (size_t ch = 0; ch < n; ++ch)
        {
            auto* samples = block.getChannelPointer (ch);
            const auto x = samples[i];
            auto u = x;
            for (auto& s : sections[ch])
                u = s.process<flushEachSample> (u);

            if (fade <= 0.0)
                continue; // off: the input passes untouched
            // With x = 0.4, u = 0.8 and fade 0.25 the output is 0.5.
            samples[i] = fade >= 1.0 ? u : x + (u - x) * (float) fade;
        }
    }
}
} // namespace tamborn64
