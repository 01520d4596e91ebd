#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/core/DelayRing.h"

#include <array>

namespace tamborn64
{
// Tape-flavoured echo: a Lagrange-interpolated delay line whose time wobbles slowly with four fixed
// sines, a soft-saturated input and a band-limited, saturated feedback loop. The line records while the
// pedal is off, so switching on (5 ms fade) brings in echoes of what was just played.
class Echo
{
public:
    Echo();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // Time 60..700 ms (NaN: 340), sustain 0..1 (feedback 0..1.4), mix 0..1; the delay glides over 40 ms,
    // feedback and mix over 20 ms.
    void setParameters (float newTimeMs, float sustain, float newMix) noexcept;
    void setEnabled (bool shouldBeOn) noexcept { enabled = shouldBeOn; }

    // Runs the channels of the block (one or two); the wobble, ramps and fade advance once per sample
    // whatever the count, so a one-channel block leaves channel 1 exactly where it was.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Channel 1 takes channel 0's history and filter states: it goes on as if it had had channel 0's input.
    void syncSecondChannel() noexcept;

    // The plain form (the saturation curves through the library's exp, the filters' states flushed each
    // sample) instead of the faster one; for verification, between blocks.
    void setPlainForm (bool shouldUsePlain) noexcept { plainForm = shouldUsePlain; }

    float getTimeMs() const noexcept { return timeMs; }
    float getFeedback() const noexcept { return feedback; }
    float getMix() const noexcept { return mix; }
    float getMaximumDelaySamples() const noexcept { return maxDelaySamples; }
    float getDelayTargetSamples() const noexcept { return delaySamples.getTargetValue(); }

    static constexpr float minimumTimeMs = 60.0f, maximumTimeMs = 700.0f, defaultTimeMs = 340.0f;
    static constexpr float feedbackPerSustain = 1.4f;
    // Wobble depth: the sum of sines is scaled to 0.35 ms per unit, about 0.47 ms at most either way.
    static constexpr double wobbleMsPerUnit = 0.35;

private:
    struct OnePole
    {
        float coefficient = 0.0f, state = 0.0f;
        template <bool flushEachSample>
        float process (float x) noexcept;
    };

    struct RcHighPass
    {
        float coefficient = 0.0f, x1 = 0.0f, y1 = 0.0f;
        template <bool flushEachSample>
        float process (float x) noexcept;
    };

    struct ChannelFilters
    {
        OnePole lowPassA, lowPassB;
        RcHighPass highPass;
        OnePole lowPassC;
    };

    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    float delayTargetFor (float ms) const noexcept { return (float) sampleRate * (ms * 0.001f); }
    template <typename Curves>
    void processWith (juce::dsp::AudioBlock<float>& block, size_t numChannels) noexcept;
    void flushTinyStates (size_t numChannels) noexcept;

    static constexpr double fadeSeconds = 0.005;

    DelayRing<juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> delayLine;
    std::array<ChannelFilters, 2> filters;
    std::array<double, 4> lfoPhases {};
    std::array<double, 4> lfoIncrements {}; // radians per sample
    std::array<double, 4> rotationCos {}, rotationSin {};
    Smoothed delaySamples, feedbackGain, mixGain;
    double fade = 1.0, fadeStep = 1.0;
    double sampleRate = 44100.0;
    bool enabled = true;
    float maxDelaySamples = 88200.0f;
    float timeMs = defaultTimeMs;
    float feedback = 0.32f;
    float mix = 0.16f;
    size_t preparedChannels = 0;
    bool plainForm = false;
};
} // namespace tamborn64
