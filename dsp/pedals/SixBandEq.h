#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace tamborn64
{
// Graphic EQ: six peaking biquads, -12..+12 dB each. The filters run while the pedal is off so their
// states stay warm; switching fades over 5 ms.
class SixBandEq
{
public:
    static constexpr int numBands = 6;

    struct Band
    {
        float frequencyHz;
        float q;
    };

    static constexpr std::array<Band, numBands> bands { {
        { 100.0f, 1.1f },
        { 250.0f, 1.1f },
        { 630.0f, 1.0f },
        { 1600.0f, 1.0f },
        { 4000.0f, 0.95f },
        { 8000.0f, 0.9f },
    } };

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // Non-finite gains read as 0 dB, all are clamped to -12..+12; coefficients are recomputed only when
    // a gain changed.
    void setGains (const std::array<float, numBands>& gainsDb) noexcept;
    void updateCoefficients() noexcept;
    void setEnabled (bool shouldBeOn) noexcept { enabled = shouldBeOn; }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // The sections' states flushed each sample (the plain form) instead of once per block; between blocks.
    void setPlainForm (bool shouldUsePlain) noexcept { plainForm = shouldUsePlain; }
    // Channel 1 takes channel 0's state: after blocks that ran channel 0 alone for both (audio thread).
    void syncSecondChannel() noexcept { sections[1] = sections[0]; }

    const std::array<float, numBands>& getGainsDb() const noexcept { return bandGainsDb; }
    int getCoefficientUpdateCount() const noexcept { return coefficientUpdates; }

    static constexpr float maximumGainDb = 12.0f;

private:
    // Transposed direct form II.
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f, s1 = 0.0f, s2 = 0.0f;
        template <bool flushEachSample>
        float process (float u) noexcept;
    };

    template <bool flushEachSample>
    void processWith (juce::dsp::AudioBlock<float>& block, size_t numChannels) noexcept;

    static constexpr double fadeSeconds = 0.005;

    double fade = 1.0, fadeStep = 1.0;
    double sampleRate = 44100.0;
    bool enabled = true;
    std::array<float, numBands> bandGainsDb {};
    std::array<std::array<Section, numBands>, 2> sections {};
    int coefficientUpdates = 0;
    bool plainForm = false;
};
} // namespace tamborn64
