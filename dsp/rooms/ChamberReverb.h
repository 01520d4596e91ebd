#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace tamborn64
{
// Early reflections: 11 per side, times in ms and gains.
constexpr std::array<float, 11> chamberEarlyTapsLeft { 7.1f, 11.3f, 16.9f, 21.7f, 27.3f, 33.1f, 41.9f, 49.3f, 58.7f, 67.1f, 78.9f };
constexpr std::array<float, 11> chamberEarlyGainsLeft { 0.62f, -0.48f, 0.41f, -0.36f, 0.31f, 0.27f, -0.23f, 0.2f, -0.17f, 0.15f, -0.12f };
constexpr std::array<float, 11> chamberEarlyTapsRight { 8.3f, 12.7f, 15.1f, 23.9f, 29.7f, 35.3f, 39.1f, 46.7f, 55.3f, 63.9f, 74.3f };
constexpr std::array<float, 11> chamberEarlyGainsRight { 0.58f, 0.5f, -0.43f, 0.35f, -0.3f, 0.28f, -0.24f, -0.19f, 0.17f, -0.14f, 0.13f };

// Lengths in samples at 48 kHz; other rates scale them by rate / 48000, rounded up.
constexpr std::array<int, 4> chamberDiffuserLengths { 142, 107, 379, 277 };
constexpr std::array<int, 8> chamberDelayLengths { 1213, 1361, 1489, 1601, 1777, 1913, 2069, 2251 };

// One sign per delay-network line.
constexpr std::array<float, 8> chamberOutputSignsLeft { +1.0f, +1.0f, -1.0f, +1.0f, -1.0f, +1.0f, +1.0f, -1.0f };
constexpr std::array<float, 8> chamberOutputSignsRight { +1.0f, -1.0f, +1.0f, +1.0f, +1.0f, -1.0f, +1.0f, -1.0f };
constexpr std::array<float, 8> chamberInjectionSigns { +1.0f, -1.0f, +1.0f, +1.0f, -1.0f, +1.0f, -1.0f, -1.0f };

// Mono-in, stereo-out chamber: pre-delay, band limits, tapped early reflections, four diffusers and
// an eight-line Hadamard feedback delay network. Adds its wet signal onto the block. Every time it is
// enabled it starts from silence.
class ChamberReverb
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void updateCoefficients() noexcept;

    // Inputs normalised to 0..1 as for the plate; the level in dB.
    void setParameters (bool shouldBeEnabled, float decay, float highDamping, float lowDamping, float diffusion,
                        float highPass, float lowPass, float preDelay, float levelDb) noexcept;

    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    bool isEnabled() const noexcept { return enabled; }
    float getDecayTarget (size_t line) const noexcept { return decayTargets[line]; }
    int getDelayLength (size_t line) const noexcept { return (int) network[line].buffer.size(); }
    int getDiffuserLength (size_t index) const noexcept { return (int) diffusers[index].buffer.size(); }
    int getLeftTapOffset (size_t tap) const noexcept { return tapOffsets[tap]; }
    int getRightTapOffset (size_t tap) const noexcept { return tapOffsets[tap + 11]; }

private:
    struct Diffuser
    {
        std::vector<float> buffer;
        size_t position = 0;
    };

    struct NetworkLine
    {
        std::vector<float> buffer;
        size_t position = 0;
        float highDampingState = 0.0f;
        float lowDampingState = 0.0f;
    };

    static constexpr float diffusionScale = 0.7f;
    static constexpr float hadamardScale = 0.35355338f; // 1 / sqrt 8
    static constexpr float earlyInjection = 0.25f, diffusedInjection = 0.5f;
    static constexpr float networkOutputGain = 0.46f, earlyOutputGain = 0.85f;

    // Samples are processed in chunks no longer than the shortest diffuser or network line (and short
    // enough that no early tap reads a slot the chunk has already overwritten): within a chunk every
    // read of a ring returns what was written before the chunk, so each stage runs over the whole
    // chunk at once and gives exactly the per-sample result.
    static constexpr int maximumChunk = 64;
    void processChunk (float* left, float* right, int count) noexcept;
    // Damps, weights, mixes and re-injects one row of eight line outputs per sample, in place.
    void processNetwork (float (*rows)[8], const float* injection, int count) noexcept;
    int chunkLength = 1;

    std::vector<float> preDelayBuffer;
    std::vector<float> earlyBuffer;
    std::array<Diffuser, 4> diffusers;
    std::array<NetworkLine, 8> network;
    std::array<int, 22> tapOffsets {}; // 11 left, then 11 right
    std::array<float, 8> decayGains {};
    std::array<float, 8> decayTargets {};
    size_t preDelayWrite = 0, earlyWrite = 0;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> levelRamp, diffusionRamp, preDelayRamp;

    double sampleRate = 48000.0;
    float t60Seconds = 2.0f;
    float highDampingAmount = 0.0f, lowDampingAmount = 0.0f;
    float highDampingHz = 9000.0f, lowDampingHz = 120.0f, highPassHz = 20.0f, lowPassHz = 12000.0f;
    float diffusionTarget = 0.5f, preDelayMsTarget = 40.0f, levelTarget = 0.0f;
    float highDampingCoefficient = 0.0f, lowDampingCoefficient = 0.0f, bandLowPassCoefficient = 0.0f, bandHighPassCoefficient = 0.0f;
    float highPassPreviousInput = 0.0f, highPassPreviousOutput = 0.0f, lowPassState = 0.0f;
    float decayGlideCoefficient = 0.0f;

    // Last accepted normalised inputs, kept when a non-finite value arrives.
    std::array<float, 7> inputs { 0.3f, 0.52f, 0.156f, 0.5f, 0.0f, 1.0f, 0.2f };

    bool enabled = false, active = false, prepared = false;
};
} // namespace tamborn64
