#pragma once

#include <juce_dsp/juce_dsp.h>

namespace tamborn64
{
// Feed-forward peak compressor: 6 dB soft knee, attack and release on the gain in dB, gliding make-up,
// a 10 ms fade when switched. Both channels share one detector so the stereo image stays put.
class Compressor
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void setEnabled (bool shouldBeOn) noexcept { enabled = shouldBeOn; }
    // Non-finite arguments keep the stored value; the rest are clamped to the knobs' working ranges.
    void setParameters (float newThresholdDb, float newRatio, float newAttackMs, float newReleaseMs, float newMakeupDb) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    bool isEnabled() const noexcept { return enabled; }

    // Target gain change (dB, 0 or negative) of the static curve for a detector level in dB.
    static float staticGainChangeDb (float levelDb, float thresholdDb, float ratio) noexcept;

private:
    static constexpr size_t maxChannels = 2;
    static constexpr double fadeSeconds = 0.01;
    static constexpr double makeupRampSeconds = 0.02;
    static constexpr float ceilingDb = 120.0f; // keeps an infinite sample from turning the gain into NaN

    void updateTimeCoefficients() noexcept;

    double sampleRate = 44100.0;
    float fade = 0.0f;
    float fadeStep = 1.0f;
    bool enabled = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> makeup { 1.0f };
    float thresholdDb = -18.0f;
    float ratio = 4.0f;
    float attackMs = 10.0f;
    float releaseMs = 120.0f;
    float makeupDb = 0.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float gainDb = 0.0f;
};
} // namespace tamborn64
