/*
 * Adds a filtered, delayed copy of the signal to the untouched dry input and feeds part of it back
 * into the delay. Setters clamp and store a value, then hand it to a ramp that the sample loop
 * reads. The fade scales both what enters the delay and what is heard from it, so switching off
 * also silences the remaining repeats. Preparing must precede processing, which otherwise returns
 * early.
 */
#include "dsp/post/Slapback.h"

#include "dsp/core/AudioMath.h"

#include <cmath>

namespace tamborn64
{
void Slapback::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    // Longest time plus head-room; two channels whatever the layout.
    delayLine.setMaximumDelayInSamples ((int) std::ceil (sampleRate * 85.0 * 0.001));
    delayLine.prepare ({ sampleRate, spec.maximumBlockSize, 2 });

    fadeStep = (float) (1.0 / std::max (0.01 * sampleRate, 1.0));

    timeRamp.reset ((int) std::floor (0.05 * sampleRate));
    mixRamp.reset ((int) std::floor (0.02 * sampleRate));
    feedbackRamp.reset ((int) std::floor (0.02 * sampleRate));
    timeRamp.setCurrentAndTargetValue (timeRamp.getTargetValue());
    mixRamp.setCurrentAndTargetValue (mixRamp.getTargetValue());
    feedbackRamp.setCurrentAndTargetValue (feedbackRamp.getTargetValue());

    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    // One-pole decay per sample; at 48 kHz this is about 0.984 and the low-pass below about 0.52.
    highPassCoefficient = (float) std::exp (-twoPi * highPassHz / sampleRate);
    lowPassCoefficient = (float) std::exp (-twoPi * lowPassHz / sampleRate);

    // Has to follow the new sample rate, since the delay target is held in samples: 65 ms is 3120
    // at 48 kHz.
    reset();
}

void Slapback::reset() noexcept
{
    delayLine.reset();
    filters = {};
    fadeDirection = enabled;
    fade = enabled ? 1.0f : 0.0f;
    timeRamp.setCurrentAndTargetValue (delayTargetSamples());
    mixRamp.setCurrentAndTargetValue (mix);
    feedbackRamp.setCurrentAndTargetValue (feedback);
}

void Slapback::setEnabled (bool shouldBeOn) noexcept
{
    enabled = shouldBeOn;
    fadeDirection = shouldBeOn;
}

void Slapback::setTimeMs (float ms) noexcept
{
    if (! std::isfinite (ms))
        return;
    time = juce::jlimit (50.0f, 80.0f, ms);
    setTargetIfChanged (timeRamp, delayTargetSamples());
}

void Slapback::setMix (float newMix) noexcept
{
    if (! std::isfinite (newMix))
        return;
    mix = juce::jlimit (0.0f, 0.5f, newMix);
    setTargetIfChanged (mixRamp, mix);
}

void Slapback::setFeedback (float newFeedback) noexcept
{
    if (! std::isfinite (newFeedback))
        return;
    // The cap keeps the loop decaying: neither filter boosts, so a repeat returns at no more than
    // 0.35 of the one before.
    feedback = juce::jlimit (0.0f, 0.35f, newFeedback);
    setTargetIfChanged (feedbackRamp, feedback);
}

void Slapback::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    if (block.getNumChannels() == 0 || delayLine.getNumChannels() < 2 // unprepared
        || (! fadeDirection && fade <= 0.0f && ! enabled))
        return;

    const auto channels = (int) std::min (block.getNumChannels(), (size_t) 2);
    float* data[2] = { block.getChannelPointer (0), channels > 1 ? block.getChannelPointer (1) : nullptr };
    const float hpCoefficient = highPassCoefficient;
    const float lpCoefficient = lowPassCoefficient;

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        const float delay = timeRamp.getNextValue();
        const float echoLevel = mixRamp.getNextValue();
        const float repeats = feedbackRamp.getNextValue();
        fade = fadeDirection ? std::min (fade + fadeStep, 1.0f) : std::max (fade - fadeStep, 0.0f);

        for (int ch = 0; ch < channels; ++ch)
        {
            auto& f = filters[(size_t) ch];
            const float x = data[ch][i];
            // Read before the push below, because the written sample contains this echo after
            // filtering.
            const float e = delayLine.popSample (ch, delay);

            // Passes on changes of the echo only, so a constant offset decays instead of
            // circulating in the loop.
            const float h = (e + f.highPassOutput - f.highPassInput) * hpCoefficient;
            f.highPassInput = e;
            f.highPassOutput = flushTiny (h);

            f.lowPass = flushTiny ((1.0f - lpCoefficient) * h + lpCoefficient * f.lowPass);
            const float s = f.lowPass;

            // With the filters ignored, full fade, mix 0.15 and feedback 0.1, an impulse of 1
            // comes back as 0.15 and then 0.015.
            delayLine.pushSample (ch, s * repeats + x * fade);
            data[ch][i] = x + fade * echoLevel * s;
        }
    }
}
} // namespace tamborn64
