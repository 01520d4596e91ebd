#pragma once

#include "dsp/core/StereoBiquad.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace tamborn64
{
// Two microphones in front of the cabinet: a fixed 40 Hz high-pass and a top-roll low-pass per channel,
// then two peaking filters per microphone whose gains follow the microphone's position, mixed with level,
// on/off fade and constant-power pan into a mono or stereo output, with a cabinet-model level offset.
class MicMixer
{
public:
    // One microphone model: four peaks {Hz, Q, dB offset, dB slope}; A and B as microphone 1, then A and B
    // as microphone 2.
    struct Peak { float frequencyHz, q, offsetDb, slopeDb; };
    struct MicModel { Peak a1, b1, a2, b2; };

    static constexpr int numMicModels = 3;
    static constexpr std::array<MicModel, numMicModels> micTable {{
        // 0 "SM57"
        { { 160.0f, 1.1f, 4.0f, 2.0f }, { 3000.0f, 0.9f, 5.0f, -8.0f },
          { 200.0f, 1.0f, 1.5f, 3.5f }, { 4000.0f, 0.8f, 0.0f, -4.0f } },
        // 1 "R121"
        { { 140.0f, 1.2f, 3.5f, 1.5f }, { 2000.0f, 1.0f, -2.0f, -3.0f },
          { 200.0f, 1.05f, 4.0f, 2.0f }, { 2400.0f, 0.9f, -4.5f, -2.0f } },
        // 2 "MD421"
        { { 220.0f, 1.0f, 1.5f, -1.0f }, { 3200.0f, 0.85f, 3.0f, -2.5f },
          { 240.0f, 0.95f, 2.5f, -1.5f }, { 3400.0f, 0.85f, 2.0f, -2.0f } },
    }};

    static constexpr int numCabinetModels = 4;
    static constexpr std::array<float, numCabinetModels> cabinetModelOffsetsDb { 0.0f, 1.5f, -2.5f, -4.5f };

    static constexpr float makeUpGain = 1.4142135f * 0.6f;
    static constexpr float minPeakDb = -60.0f;
    static constexpr float highPassHz = 40.0f;
    static constexpr float filterQ = 0.707f;
    static constexpr float minTopRollHz = 1000.0f;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // Setters called by the parameter pull every block; each clamps again and ignores NaN.
    void setMicEnabled (bool mic1On, bool mic2On) noexcept;
    void setStereoOutput (bool shouldBeStereo) noexcept { stereoOutput = shouldBeStereo; }
    void setPan (int mic, float pan) noexcept;                     // -1..+1, applied at once
    void setLevelDb (int mic, float levelDb) noexcept;             // -18..+18 dB, 20 ms glide
    // Choices 0..2 and positions 0..1 (0 on axis, 0.5 off axis, 1 edge); filters follow a change.
    void setMicrophones (int choice1, int choice2, float position1, float position2) noexcept;
    void setCabinetModel (int modelIndex) noexcept;                // 0..3, offset glides over 50 ms
    void setTopRollHz (float hz) noexcept;                         // at least 1000 Hz

    void updateMicFilters() noexcept;

    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Read-outs for tests and the benchmark.
    float getPeakGain (int index) const noexcept { return peakGains[(size_t) index]; }
    float getPanGain (int mic, int side) const noexcept { return panGains[(size_t) (mic * 2 + side)]; }
    float getTopRollHz() const noexcept { return topRollHz; }
    int getAppliedChoice (int mic) const noexcept { return appliedChoices[(size_t) mic]; }
    bool isPrepared() const noexcept { return prepared; }

private:
    static constexpr int numStages = 6;
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    double designFrequency (double hz) const noexcept;
    void updateTopRollFilters() noexcept;
    void processChunk (float* const* channels, int numChannels, int numSamples) noexcept;

    // One section per stage, both channels in it (their coefficients are always the same). Double-precision
    // state: in float, the 40 Hz high-pass and the low peaks turn rounding differences into a noise floor
    // only about 70 dB below the signal.
    std::array<StereoBiquad, (size_t) numStages> stages;
    float topRollHz = 5000.0f;
    Smoothed mic1Level, mic2Level, modelOffsetDb, mic1OnGain, mic2OnGain;
    std::array<int, 2> choices { 0, 0 };
    std::array<int, 2> appliedChoices { -1, -1 };
    std::array<float, 2> positions { 0.0f, 0.5f };
    std::array<float, 4> peakGains { 1.0f, 1.0f, 1.0f, 1.0f };
    double sampleRate = 44100.0;
    int numChannels = 2;
    bool prepared = false;
    bool mic1On = true, mic2On = true;
    bool stereoOutput = false;
    std::array<float, 4> panGains { 0.70710677f, 0.70710677f, 0.70710677f, 0.70710677f };

    // Scratch for one chunk: both microphone paths per channel and the per-sample gains.
    int maxChunk = 0;
    std::vector<double> mic1Path[2], mic2Path[2];
    std::vector<float> gain1, gain2, offsetGain;
};
} // namespace tamborn64
