#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace tamborn64
{
// Four first-order all-passes swept by a triangle LFO over 141 Hz..1.6 kHz, mixed 0.6 dry / 0.4 phased
// between two gentle high-passes. The filters and the LFO run while the pedal is off, so switching it on
// fades (5 ms) into the current sweep rather than restarting it.
class Phaser
{
public:
    Phaser();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // Knob 0..1; the LFO rate 0.1 x 50^amount Hz (0.1 Hz at 0, 5 Hz at 1) glides there over about 20 ms.
    void setAmount (float newAmount) noexcept;
    void setEnabled (bool shouldBeOn) noexcept { enabled = shouldBeOn; }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // The filters' states flushed each sample (the plain form) instead of once per block; between blocks.
    void setPlainForm (bool shouldUsePlain) noexcept { plainForm = shouldUsePlain; }
    // Channel 1 takes channel 0's state: after blocks that ran channel 0 alone for both (audio thread).
    void syncSecondChannel() noexcept
    {
        preHighPass[1] = preHighPass[0];
        postHighPass[1] = postHighPass[0];
        allPasses[1] = allPasses[0];
    }

    float getAmount() const noexcept { return amount; }
    double getRateTargetHz() const noexcept { return rateTarget; }

    static constexpr int tableSize = 4096;
    static constexpr double minimumSweepHz = 141.094807705581;
    static constexpr double sweepSpanHz = 1458.905192294419;
    // Corners of the RC time constants 4.7 ms and 7.05 ms.
    static constexpr double preHighPassHz = 33.862753849339434;
    static constexpr double postHighPassHz = 22.575169232892957;

    static double rateForAmount (float amount) noexcept { return 0.1 * std::pow (50.0, (double) amount); }

    // Triangle over one LFO cycle: 0.5 at phase 0, 1 at 0.25, 0 at 0.75.
    static double triangle (double phase) noexcept
    {
        if (phase < 0.25) return 0.5 + 2.0 * phase;
        if (phase < 0.75) return 1.5 - 2.0 * phase;
        return 2.0 * phase - 1.5;
    }

private:
    struct FirstOrderHighPass
    {
        float a = 1.0f, b = 0.0f, x1 = 0.0f, y1 = 0.0f;
        void setCorner (double cornerHz, double sampleRate) noexcept;
        template <bool flushEachSample>
        float process (float x) noexcept;
    };

    struct AllPassChain
    {
        std::array<float, 4> x1 {}, y1 {};
        template <bool flushEachSample>
        float process (float u, float c) noexcept;
    };

    static constexpr double rampSeconds = 0.02;
    static constexpr double fadeSeconds = 0.005;

    double sampleRate = 44100.0;
    double lfoPhase = 0.0;
    double rateTarget = 0.1, rate = 0.1;
    double rateGlide = 0.0;
    double fade = 1.0, fadeStep = 1.0;
    float amount = 0.25f;
    bool enabled = true;
    std::array<FirstOrderHighPass, 2> preHighPass, postHighPass;
    std::array<float, tableSize + 1> coefficientTable {};
    std::array<AllPassChain, 2> allPasses;
    bool plainForm = false;

    template <bool flushEachSample>
    void processWith (std::array<float*, 2>& data, size_t numChannels, size_t numSamples) noexcept;
    void flushTinyStates (size_t numChannels) noexcept;
};
} // namespace tamborn64
