#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/core/DelayRing.h"

#include <array>

namespace tamborn64
{
// Short single-tap echo (50..80 ms) whose repeat is band-limited by a 120 Hz high-pass and a 5 kHz
// low-pass, mixed under the dry signal and fed back; fades in and out over 10 ms when switched.
class Slapback
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    void setEnabled (bool shouldBeOn) noexcept;
    // Non-finite values keep the previous setting; others are clamped to the control's range.
    void setTimeMs (float ms) noexcept;
    void setMix (float newMix) noexcept;
    void setFeedback (float newFeedback) noexcept;

    // Runs the channels of the block (one or two); the ramps and the fade advance once per sample
    // whatever the count, so a one-channel block leaves channel 1 exactly where it was.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Channel 1 takes channel 0's history and filter states: it goes on as if it had had channel 0's input.
    void syncSecondChannel() noexcept
    {
        delayLine.copyChannel (0, 1);
        filters[1] = filters[0];
    }

    bool isEnabled() const noexcept { return enabled; }
    float getFade() const noexcept { return fade; }
    float getDelaySamples() const noexcept { return timeRamp.getCurrentValue(); }
    float getHighPassCoefficient() const noexcept { return highPassCoefficient; }
    float getLowPassCoefficient() const noexcept { return lowPassCoefficient; }
    int getMaximumDelaySamples() const noexcept { return delayLine.getMaximumDelayInSamples(); }

    static constexpr double highPassHz = 120.0, lowPassHz = 5000.0;

private:
    struct ChannelFilters
    {
        float highPassInput = 0.0f, highPassOutput = 0.0f, lowPass = 0.0f;
    };

    float delayTargetSamples() const noexcept { return time * 0.001f * (float) sampleRate; }

    DelayRing<juce::dsp::DelayLineInterpolationTypes::Linear> delayLine { 4096 };
    std::array<ChannelFilters, 2> filters {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> timeRamp { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixRamp { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> feedbackRamp { 0.0f };
    float fade = 0.0f;
    float fadeStep = 1.0f;
    bool fadeDirection = false;
    double sampleRate = 44100.0;
    float highPassCoefficient = 0.0f;
    float lowPassCoefficient = 0.0f;
    float time = 65.0f;
    float mix = 0.15f;
    float feedback = 0.1f;
    bool enabled = false;
};
} // namespace tamborn64
