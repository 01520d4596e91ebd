#pragma once

#include <juce_dsp/juce_dsp.h>

namespace tamborn64
{
// A dB gain on up to two channels with a 20 ms linear ramp; costs one branch per block at unity.
class GainStage
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void setGainDecibels (float newGainDb) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    // Channel 1 takes channel 0's state: after blocks that ran channel 0 alone for both (audio thread).
    void syncSecondChannel() noexcept { smoothers[1] = smoothers[0]; }

    float getGainDecibels() const noexcept { return gainDb; }
    float getTargetGain() const noexcept { return gainLinear; }
    bool isUnity() const noexcept { return unity; }
    bool isRamping() const noexcept { return smoothers[0].isSmoothing(); }

private:
    static constexpr double rampSeconds = 0.02;

    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>, 2> smoothers;
    size_t numChannels = 2;
    float gainDb = 0.0f;
    float gainLinear = 1.0f;
    bool unity = true;
    bool prepared = false;
};
} // namespace tamborn64
