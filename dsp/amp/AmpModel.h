#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/amp/AmpChannel.h"
#include "dsp/amp/PolyphaseOversampler.h"

#include <array>

namespace tamborn64
{
// The guitar amplifier: two input triodes (amp Channel I and II) into a passive two-volume network, bright
// cap, third triode, passive tone stack, then a power stage with presence feedback, supply voltage and sag.
// Runs four times oversampled. One AmpChannel per audio channel (at most two); further audio channels are
// written as zeros while the amp is on. Off, it passes blocks through untouched.
class AmpModel
{
public:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    static constexpr int oversamplingFactorLog2 = 2;
    static constexpr float bottomJackPad = 0.5011872f; // 10^(-0.3)
    static constexpr float midBoostPowerGain = 1.1220185f; // +1 dB into the power stage
    static constexpr double midBoostPeakDb = 1.75;
    static constexpr double glideSeconds = 0.02;

    AmpModel() = default;
    ~AmpModel();

    // Sizes the oversampler for the block size and clamp(numChannels, 1, 2) channels; the only allocation.
    void prepare (double newSampleRate, int maxBlockSize, int numChannels);
    void reset() noexcept;

    void setParameters (float newDriveDb, float newSupplyPercent, float newBass, float newMid, float newTreble,
                        float newPresence, float newMaster, float newSag, bool newMidBoost, int newBrightIndex) noexcept;
    // Channel II volume in drive units 0..36 and Channel I volume 0..1; the caller follows with
    // updateVolumeGains and updateBrightCap.
    void setVolumes (float newDriveDb, float newMaster) noexcept;
    void updateVolumeGains() noexcept;
    void updateBrightCap() noexcept;
    // Jack 0..3 ("Channel I Top", "Channel I Bottom", "Channel II Top", "Channel II Bottom").
    void setInputJack (int jack) noexcept;
    void setPowerMaster (float value) noexcept;
    void setChannelBridge (bool on) noexcept;
    void setFat (bool on) noexcept { fat = on; }
    void setEnabled (bool on) noexcept { enabled = on; }

    void process (juce::dsp::AudioBlock<float> block) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept { process (context.getOutputBlock()); }

    // The oversampler's latency in host samples (fractional), whether the amp is on or not.
    float getLatencySamples() const noexcept;
    bool isPrepared() const noexcept { return oversampler.isPrepared(); }

    // The plain form: every curve through the library's tanh, tiny states flushed each sample and the volume
    // network's full product, instead of the faster forms; for verification.
    void setUseLibraryTanh (bool shouldUse) noexcept { useLibraryTanh = shouldUse; }

    double getOversampledRate() const noexcept { return oversampledRate; }
    float getSagAttack() const noexcept { return sagAttack; }
    float getSagRelease() const noexcept { return sagRelease; }
    float getSupplyLowPass() const noexcept { return supplyLowPass; }
    float getSagDecay() const noexcept { return sagDecay; }
    float getInputPad() const noexcept { return inputPad; }
    int getInputJack() const noexcept { return inputJack; }
    const AmpChannel& getChannel (size_t index) const noexcept { return channels[index]; }

private:
    void updateInputJack() noexcept;
    void updateToneStack (float newBass, float newMid, float newTreble, bool newMidBoost) noexcept;
    void updateSagTimeConstants() noexcept;
    void updateBlockCoefficients() noexcept;
    float powerMasterGainFor (float value) const noexcept;

    struct SampleControls;
    struct BlockConstants;

    template <typename Math, size_t lanes>
    void processOversampled (juce::dsp::AudioBlock<float>& block) noexcept;
    // The two-channel form of processOversampled<RationalTanh, 2> on two-lane registers (where available).
    void processTwoLanes (juce::dsp::AudioBlock<float>& block) noexcept;
    // The fast form's once-a-block flush of one audio channel's tiny states.
    void flushTinyStates (size_t channel) noexcept;

    std::array<AmpChannel, 2> channels;
    // JUCE's polyphase IIR oversampler (two half-band stages, maximum quality, fractional latency),
    // replicated bit for bit so that one channel's filter state can be copied to the other: while both
    // channels carry the same signal only channel 0 is resampled.
    PolyphaseOversampler oversampler;
    size_t numChannels = 1;

    Smoothed powerMasterGain { 0.0f };
    Smoothed supply { 0.0f };
    Smoothed sagAmount { 0.0f };
    Smoothed bassSmoothed { 0.0f }, midSmoothed { 0.0f }, trebleSmoothed { 0.0f }, presenceSmoothed { 0.0f };

    double sampleRate = 44100.0;
    double oversampledRate = 176400.0;
    bool enabled = true;
    float supplyPercent = 75.0f;
    float bass = 0.52f, mid = 0.62f, treble = 0.58f, presence = 0.54f;
    float sag = 0.28f;
    bool midBoost = false;
    bool fat = true;
    int brightIndex = 1;
    bool channelBridge = false;
    float powerMaster = 1.0f;
    float stage3CutoffHz = 10000.0f;
    float biasReleaseSeconds = -1.0f;
    float toneCacheBass = -2.0f, toneCacheMid = -2.0f, toneCacheTreble = -2.0f;
    bool toneCacheMidBoost = false;
    float lastSupplyPercent = -1.0f;
    int inputJack = 1;
    float inputPad = 1.0f;
    Smoothed blendI { 0.0f }, blendII { 0.0f };
    float master = 1.0f;
    float driveDb = 36.0f;

    std::array<float, 2> sagEnvelope {}, sagPeak {}, supplyBounce {}, previousDrop {};
    float sagDecay = 0.99999f, supplyLowPass = 0.0015f, sagAttack = 0.01f, sagRelease = 0.0005f;

    bool useLibraryTanh = false;
    bool startPending = false; // the first processed block after prepare starts at the targets
    bool channelsInStep = true; // both channels have had the same input since the last reset

    friend struct SampleControls;
    friend struct BlockConstants;
};
} // namespace tamborn64
