/*
 * Shapes up to two channels in place with four biquads in series, crossfaded against the dry
 * input. Setters only store clamped targets or a switch direction; the sample loop moves the
 * working values towards them, redesigns the filters and advances the fade. Both channels share
 * one set of coefficients but keep separate filter memories. Preparing comes first, because glide,
 * fade and filter designs depend on the sample rate.
 */
#include "dsp/post/PostEq.h"

#include <cmath>

namespace tamborn64
{
void PostEq::prepare (double newSampleRate) noexcept
{
    sampleRate = std::max (newSampleRate, 1.0);
    fadeStep = (float) (1.0 / std::max (0.01 * sampleRate, 1.0));
    // Share of the distance to a target that remains after one 32-sample step: at 48 kHz, exp(-32
    // / 1440) is about 0.978.
    glideCoefficient = (float) std::exp (-(double) glideStepSamples / (sampleRate * 0.03));
    reset();
}

void PostEq::reset() noexcept
{
    // A reset jumps straight to the targets without gliding, and the fade below likewise lands on
    // its end value.
    currentValues = targets;
    updateCoefficients();
    for (auto& channel : sections)
        for (auto& section : channel)
            section.clear();
    fadeDirection = enabled;
    fade = enabled ? 1.0f : 0.0f;
    glideCounter = 0;
}

void PostEq::setEnabled (bool shouldBeOn) noexcept
{
    enabled = shouldBeOn;
    fadeDirection = shouldBeOn;
}

void PostEq::setTarget (Band band, float value, float lo, float hi) noexcept
{
    if (std::isfinite (value))
        targets[(size_t) band] = juce::jlimit (lo, hi, value);
}

void PostEq::setHighPassHz (float hz) noexcept { setTarget (highPass, hz, 30.0f, 80.0f); }
void PostEq::setLowMidDb (float db) noexcept   { setTarget (lowMid, db, -12.0f, 6.0f); }
void PostEq::setAttackDb (float db) noexcept   { setTarget (attack, db, -6.0f, 9.0f); }
void PostEq::setShelfDb (float db) noexcept    { setTarget (shelf, db, -12.0f, 6.0f); }

void PostEq::updateCoefficients() noexcept
{
    const double fs = sampleRate;
    const double pi = juce::MathConstants<double>::pi;
    // At low rates the 3.5 and 8 kHz bands would reach or pass Nyquist, where the cookbook poles
    // land on or outside the unit circle: every design frequency stays below 0.45 of the rate.
    const auto omega = [fs, pi] (double hz) { return 2.0 * pi * std::min (hz, 0.45 * fs) / fs; };

    std::array<Section, 4> designed;

    {
        const double w = omega ((double) currentValues[highPass]);
        const double cosW = std::cos (w), alpha = std::sin (w) / 1.4142;
        const double a0 = 1.0 + alpha;
        designed[0] = { (1.0 + cosW) / 2.0 / a0, -(1.0 + cosW) / a0, (1.0 + cosW) / 2.0 / a0,
                        -2.0 * cosW / a0, (1.0 - alpha) / a0 };
    }

    const auto peak = [&omega] (double hz, double q, float db)
    {
        // Divides by 40 because the gain at the centre is a squared: +6 dB gives a = 1.41 and a
        // centre gain of 2.0. At 0 dB a is 1, numerator and denominator match, and the section is
        // neutral.
        const double a = std::pow (10.0, (double) db / 40.0);
        const double w = omega (hz);
        const double cosW = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        const double a0 = 1.0 + alpha / a;
        return Section { (1.0 + alpha * a) / a0, -2.0 * cosW / a0, (1.0 - alpha * a) / a0,
                         -2.0 * cosW / a0, (1.0 - alpha / a) / a0 };
    };
    designed[1] = peak (lowMidHz, 1.0, currentValues[lowMid]);
    designed[2] = peak (attackHz, (double) 1.2f, currentValues[attack]); // sin w / 2.4f, as single precision

    {
        const double a = std::pow (10.0, (double) currentValues[shelf] / 40.0);
        // The cap moves the shelf once the rate drops below about 17.8 kHz: at 16 kHz it is
        // designed for 7200 Hz.
        const double w = omega (shelfHz);
        const double cosW = std::cos (w);
        const double beta = 2.0 * std::sqrt (a) * (std::sin (w) / 2.0) * std::sqrt (2.0);
        const double a0 = (a + 1.0) - (a - 1.0) * cosW + beta;
        designed[3] = { a * ((a + 1.0) + (a - 1.0) * cosW + beta) / a0,
                        -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW) / a0,
                        a * ((a + 1.0) + (a - 1.0) * cosW - beta) / a0,
                        2.0 * ((a - 1.0) - (a + 1.0) * cosW) / a0,
                        ((a + 1.0) - (a - 1.0) * cosW - beta) / a0 };
    }

    for (auto& channel : sections)
        for (size_t s = 0; s < 4; ++s)
        {
            // Copies coefficients only; assigning the whole section would also zero z1 and z2 and
            // break the running signal at a glide step.
            auto& section = channel[s];
            section.b0 = designed[s].b0;
            section.b1 = designed[s].b1;
            section.b2 = designed[s].b2;
            section.a1 = designed[s].a1;
            section.a2 = designed[s].a2;
        }
}

void PostEq::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    if (block.getNumChannels() == 0 || (! fadeDirection && fade <= 0.0f && ! enabled))
        return;

    const auto channels = std::min (block.getNumChannels(), (size_t) 2);
    float* data[2] = { block.getChannelPointer (0), channels > 1 ? block.getChannelPointer (1) : nullptr };

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        // The zero left by a reset makes the first sample a glide step, and reloading with 32 puts
        // the next one 32 samples later, however the audio is split into blocks.
        if (glideCounter-- <= 1)
        {
            glideCounter = glideStepSamples;
            if (currentValues != targets)
            {
                for (size_t b = 0; b < 4; ++b)
                {
                    const float target = targets[b];
                    auto v = target + (currentValues[b] - target) * glideCoefficient;
                    // Snapping lets the exact comparison above turn equal, which ends the
                    // redesigns; the threshold is in Hz for the high-pass and in dB for the other
                    // bands.
                    if (std::abs (v - target) < 0.001f)
                        v = target;
                    currentValues[b] = v;
                }
                updateCoefficients();
            }
        }

        fade = fadeDirection ? std::min (fade + fadeStep, 1.0f) : std::max (fade - fadeStep, 0.0f);

        for (size_t ch = 0; ch < channels; ++ch)
        {
            const float x = data[ch][i];
            float e = x;
            for (auto& section : sections[ch])
                e = section.process (e);
            data[ch][i] = x + (e - x) * fade;
        }
    }
}
} // namespace tamborn64
