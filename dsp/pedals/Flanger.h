#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace tamborn64
{
// A short swept delay (0.2..12.8 ms) with linear interpolation and a 15 kHz damped feedback path.
// It switches at once: while off it leaves the audio untouched and its LFO and buffers stand still.
class Flanger
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // Clamped: rate 0.1..10 Hz, depth 0..1, feedback -0.9..0.9, mix 0..1, manual 0.2..12.8 ms.
    void setParameters (float newRateHz, float newDepth, float newFeedback, float newMix, float newManualMs) noexcept;
    void setEnabled (bool shouldBeOn) noexcept { enabled = shouldBeOn; }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    // Channel 1 takes channel 0's state: after blocks that ran channel 0 alone for both (audio thread).
    void syncSecondChannel() noexcept;

    int getBufferLength() const noexcept { return (int) delayBuffers[0].size(); }

    static constexpr float minimumDelayMs = 0.2f, maximumDelayMs = 12.8f;
    static constexpr float sweepMsPerDepth = 6.4f;
    static constexpr double dampingHz = 15000.0;

private:
    double sampleRate = 44100.0;
    float rateHz = 0.24f;
    float depth = 0.55f;
    float feedback = 0.3f;
    float mix = 0.3f;
    float manualMs = 2.0f;
    bool enabled = true;
    double lfoPhase = 0.0;
    int writeIndex = 0;
    std::array<std::vector<float>, 2> delayBuffers;
    std::array<float, 2> dampState {};
};
} // namespace tamborn64
