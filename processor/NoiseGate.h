#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace tamborn64
{
// Envelope gate with 4 dB of hysteresis and a 30 ms hold: 5 ms linear fade-in, 120 ms fade-out.
class NoiseGate
{
public:
    struct ChannelState
    {
        float envelope = 0.0f;
        float gain = 0.0f;
        int holdCounter = 0;
        bool isOpen = false;
    };

    void prepare (double newSampleRate, int channelCount);
    void clearState() noexcept;
    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    // Recomputes both thresholds only for a changed value (a NaN counts as changed).
    void setThresholdDb (float newThresholdDb) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    // Channel 1 takes channel 0's state: after blocks that ran channel 0 alone for both (audio thread).
    void syncSecondChannel() noexcept { channels[1] = channels[0]; }

    float getThresholdDb() const noexcept { return thresholdDb; }
    float getOpenThreshold() const noexcept { return openThreshold; }
    float getCloseThreshold() const noexcept { return closeThreshold; }
    int getHoldSamples() const noexcept { return holdSamples; }
    float getOpenStep() const noexcept { return openStep; }
    float getCloseStep() const noexcept { return closeStep; }
    const ChannelState& getChannelState (size_t channel) const noexcept { return channels[channel]; }

private:
    void updateThresholds() noexcept;

    std::array<ChannelState, 2> channels {};
    double sampleRate = 44100.0;
    size_t numChannels = 2;
    float thresholdDb = -60.0f;
    float openThreshold = 0.001f;
    float closeThreshold = 0.00063095735f;
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    float openStep = 1.0f;
    float closeStep = 1.0f;
    int holdSamples = 0;
    bool enabled = false;
    bool prepared = false;
};
} // namespace tamborn64
