#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace tamborn64
{
// Switchable four-band equaliser after the tone match: high-pass, low-mid peak at 300 Hz, attack
// peak at 3.5 kHz and a high shelf at 8 kHz. Sections run in double precision; settings glide in
// 32-sample steps (30 ms time constant) and the switch fades over 10 ms.
class PostEq
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec) { prepare (spec.sampleRate); }
    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;

    void setEnabled (bool shouldBeOn) noexcept;
    // Non-finite values keep the previous target; others are clamped to the control's range.
    void setHighPassHz (float hz) noexcept;
    void setLowMidDb (float db) noexcept;
    void setAttackDb (float db) noexcept;
    void setShelfDb (float db) noexcept;

    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    // Channel 1 takes channel 0's state: after blocks that ran channel 0 alone for both (audio thread).
    void syncSecondChannel() noexcept { sections[1] = sections[0]; }

    bool isEnabled() const noexcept { return enabled; }
    float getFade() const noexcept { return fade; }
    float getCurrentValue (int band) const noexcept { return currentValues[(size_t) band]; }
    float getTargetValue (int band) const noexcept { return targets[(size_t) band]; }
    float getGlideCoefficient() const noexcept { return glideCoefficient; }

    enum Band { highPass = 0, lowMid, attack, shelf };

    static constexpr int glideStepSamples = 32;
    static constexpr double lowMidHz = 300.0, attackHz = 3500.0, shelfHz = 8000.0;

private:
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, z1 = 0.0, z2 = 0.0;

        float process (float input) noexcept
        {
            const double x = input;
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            if (std::abs (z1) < 1.0e-30) z1 = 0.0;
            if (std::abs (z2) < 1.0e-30) z2 = 0.0;
            return (float) y;
        }

        void clear() noexcept { z1 = z2 = 0.0; }
    };

    void updateCoefficients() noexcept;
    void setTarget (Band band, float value, float lo, float hi) noexcept;

    double sampleRate = 44100.0;
    float fade = 0.0f;
    float fadeStep = 1.0f;
    bool fadeDirection = false;
    std::array<std::array<Section, 4>, 2> sections {};
    std::array<float, 4> targets { 40.0f, 0.0f, 0.0f, 0.0f };
    std::array<float, 4> currentValues { 40.0f, 0.0f, 0.0f, 0.0f };
    float glideCoefficient = 0.0f;
    int glideCounter = 0;
    bool enabled = false;
};
} // namespace tamborn64
