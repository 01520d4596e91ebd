#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace tamborn64
{
// Op-amp overdrive: 720 Hz input high-pass, a gain of 1 + (51k + 500k drive^2) / 4.7k with its 51 pF
// feedback-cap low-pass, a 0.25 tanh(4 v) clipper with first-order antiderivative anti-aliasing, a tone
// low-pass over clipped plus clean signal and an output level. Knobs 0..10; 10 ms fade when switched.
class Overdrive
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void setEnabled (bool shouldBeOn) noexcept { enabled = shouldBeOn; }
    // Non-finite knob values keep the stored ones; the rest are clamped to 0..10.
    void setParameters (float newDrive, float newTone, float newLevel) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    // Channel 1 takes channel 0's state: after blocks that ran channel 0 alone for both (audio thread).
    void syncSecondChannel() noexcept { channels[1] = channels[0]; }

    bool isEnabled() const noexcept { return enabled; }

    // Clipping-stage gain for a drive knob value 0..10.
    static float driveGainFor (float driveKnob) noexcept;
    // Output gain for a level knob value 0..10: 3 dB per step, unity at 7.
    static float levelGainFor (float levelKnob) noexcept;
    // Clipper output for the current and the previous clipper input: the mean of 0.25 tanh(4 v) over
    // the segment between them, which suppresses most of the aliasing of the hard knee.
    static double antialiasedClip (double s, double p, double fOfS, double fOfP) noexcept;
    // log cosh (4 v), whose derivative is 4 tanh (4 v); 0 at v = 0.
    static double logCosh4 (double v) noexcept;

private:
    static constexpr size_t maxChannels = 2;
    static constexpr double fadeSeconds = 0.01;
    static constexpr double rampSeconds = 0.02;
    static constexpr float coefficientGlide = 0.999f; // per-sample factor: a 1000-sample time constant

    void updateFilters() noexcept;

    struct ChannelState
    {
        float hpX1 = 0.0f, hpY1 = 0.0f;
        float driveState = 0.0f, toneState = 0.0f;
        float previousDriven = 0.0f;
        double previousF = 0.0; // logCosh4 (previousDriven), carried over from the last sample
    };

    double sampleRate = 44100.0;
    float fade = 0.0f;
    float fadeStep = 1.0f;
    bool enabled = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> driveGain;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> level;
    std::array<ChannelState, maxChannels> channels {};
    float highPassCoeff = 0.0f;
    float driveCoeff = 0.0f, driveCoeffTarget = 0.0f;
    float toneCoeff = 0.0f, toneCoeffTarget = 0.0f;
    float drive = 4.0f, tone = 6.0f, levelKnob = 7.0f;
};
} // namespace tamborn64
