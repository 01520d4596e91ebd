#include "dsp/AmpModel.h"

#include "dsp/AudioMath.h"
#include "dsp/FastTanh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tamborn64
{
namespace
{
// Operating point of the triode curves: tanh(x + 0.18) - tanh(0.18), scaled by 1 / tanh'(0.18) so the
// small-signal gain is the stage gain; the power stage's asymmetric shaping sits around a 0.1 offset.
constexpr double triodeOffset = 0.18;
constexpr double shapeOffset = 0.1;

// Hides a constant from the compiler, which would otherwise fold tanh of it to the correctly rounded value
// while the run-time library may return its neighbour.
inline double atRunTime (double x) noexcept
{
    // The volatile read stops the compiler from knowing the value, so the tanh applied to it
    // really runs in the library and rounds the same way as the calls in the sample loops.
    volatile double v = x;
    return v;
}

// The curves' constants, evaluated with the same tanh as the curves: silence in stays exactly silence out.
template <typename Math>
struct CurveConstants
{
    double triodeT0 = Math::tanh (atRunTime (triodeOffset));
    double triodeD0 = 1.0 - triodeT0 * triodeT0;
    double shapeTanhOffset = Math::tanhShaping (atRunTime (shapeOffset));
    double shapeNorm = 1.0 + std::abs (shapeTanhOffset);
};

constexpr float flushThreshold = 1.0e-20f;

// Branch-free (minss/maxss); a NaN passes through, as with the comparison form.
inline float clampf (float x, float lo, float hi) noexcept
{
    // The argument order carries the NaN rule. std::max (x, lo) returns its first argument when
    // the comparison is false, so a NaN in x survives both calls; with the arguments swapped it
    // would turn into a limit and the finite check in process would miss it.
    return std::min (std::max (x, lo), hi);
}

inline void flush (float& x) noexcept
{
    // Applied to recursive states, which would otherwise decay through ever smaller numbers after
    // the input stops. A NaN fails the comparison and stays, so it still reaches the finite check
    // at the end of process.
    if (std::abs (x) < flushThreshold)
        x = 0.0f;
}

inline bool isChannelIIJack (int jack) noexcept
{
    // Jacks 2 and 3 feed Channel II, and other values count as Channel I. Independently of that,
    // updateInputJack treats 1 and 3 as the bottom jack of their channel.
    return jack == 2 || jack == 3;
}

// One triode curve in double: (tanh(in / headroom + 0.18) - tanh(0.18)) * headroom / tanh'(0.18).
template <typename Math>
inline double triode (double scaledInput, double headroom, double inverseHeadroom, const CurveConstants<Math>& k) noexcept
{
    if constexpr (Math::useReciprocalHeadroom)
        return (Math::tanh (scaledInput * inverseHeadroom + triodeOffset) - k.triodeT0) * (headroom * (1.0 / k.triodeD0));
    else
        return (Math::tanh (scaledInput / headroom + triodeOffset) - k.triodeT0) * headroom / k.triodeD0;
}

// What the power stage of one sample needs from the preamp and the supply of that sample.
struct PowerStageInput
{
    // This is a snapshot, because the power stage of a sample runs one loop pass later, when
    // sagEnvelope and supplyBounce have already moved on. Reading the live arrays there would pair
    // a sample with the wrong supply.
    float p;           // power-stage input
    float hP;          // power headroom
    float sP;          // supply under sag
    float bounceGain;  // 1 + sag x supply bounce
};
} // namespace

AmpModel::~AmpModel()
{
    oversampler.reset();
}

float AmpModel::powerMasterGainFor (float value) const noexcept
{
    // The control is linear in decibels over a 36 dB range: 1 gives 0 dB and gain 1, 0.5 gives -18
    // dB and about 0.126, and 0 gives -36 dB and about 0.016, so the control at zero does not
    // mute.
    return std::pow (10.0f, (36.0f * clampf (value, 0.0f, 1.0f) - 36.0f) / 20.0f);
}

void AmpModel::prepare (double newSampleRate, int maxBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = (size_t) juce::jlimit (1, 2, newNumChannels);

    oversampler.reset();
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        numChannels, (size_t) oversamplingFactorLog2,
        juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler->initProcessing ((size_t) std::max (1, maxBlockSize));
    oversampler->reset();

    oversampledRate = (double) oversampler->getOversamplingFactor() * sampleRate;
    const double fs = oversampledRate;

    for (auto& channel : channels)
        channel.prepare (fs);

    const int rampSteps = (int) std::floor (glideSeconds * fs);
    for (auto* smoother : { &powerMasterGain, &supply, &sagAmount, &bassSmoothed, &midSmoothed, &trebleSmoothed,
                            &presenceSmoothed, &blendI, &blendII })
        smoother->reset (rampSteps);

    powerMasterGain.setCurrentAndTargetValue (powerMasterGainFor (powerMaster));
    supply.setCurrentAndTargetValue (supplyPercent * 0.01f);
    sagAmount.setCurrentAndTargetValue (sag);
    bassSmoothed.setCurrentAndTargetValue (bass);
    midSmoothed.setCurrentAndTargetValue (mid);
    trebleSmoothed.setCurrentAndTargetValue (treble);
    presenceSmoothed.setCurrentAndTargetValue (presence);

    lastSupplyPercent = supplyPercent;
    updateSagTimeConstants();

    toneCacheBass = toneCacheMid = toneCacheTreble = -1.0f;
    updateToneStack (bass, mid, treble, midBoost);

    updateInputJack();
    updateVolumeGains();
    blendI.setCurrentAndTargetValue (blendI.getTargetValue());
    blendII.setCurrentAndTargetValue (blendII.getTargetValue());

    updateBrightCap();
    for (auto& channel : channels)
        channel.brightCap.snapToTargets();

    biasReleaseSeconds = -1.0f;
    reset();
    startPending = true;
}

void AmpModel::reset() noexcept
{
    for (auto& channel : channels)
        channel.reset();
    channelsInStep = true;

    if (oversampler != nullptr)
        oversampler->reset();

    supply.setCurrentAndTargetValue (clampf (supplyPercent, 65.0f, 100.0f) * 0.01f);
    sagAmount.setCurrentAndTargetValue (sag);
    powerMasterGain.setCurrentAndTargetValue (powerMasterGainFor (powerMaster));
    blendI.setCurrentAndTargetValue (blendI.getTargetValue());
    blendII.setCurrentAndTargetValue (blendII.getTargetValue());

    sagEnvelope.fill (0.0f);
    sagPeak.fill (0.0f);
    supplyBounce.fill (0.0f);
    previousDrop.fill (0.0f);
    updateSagTimeConstants();
}

void AmpModel::setParameters (float newDriveDb, float newSupplyPercent, float newBass, float newMid, float newTreble,
                              float newPresence, float newMaster, float newSag, bool newMidBoost, int newBrightIndex) noexcept
{
    // A value that is not a number keeps the stored one, so one bad host value cannot poison every state.
    const auto store = [] (float& stored, float value, float lo, float hi)
    {
        // The finite test comes before the clamp because clampf lets a NaN through. An infinite
        // value is dropped too rather than clamped to the limit.
        if (std::isfinite (value))
            stored = clampf (value, lo, hi);
    };
    store (driveDb, newDriveDb, 0.0f, 36.0f);
    store (master, newMaster, 0.0f, 1.0f);
    store (bass, newBass, 0.0f, 1.0f);
    store (mid, newMid, 0.0f, 1.0f);
    store (treble, newTreble, 0.0f, 1.0f);
    store (presence, newPresence, 0.0f, 1.0f);
    store (sag, newSag, 0.0f, 1.0f);
    store (supplyPercent, newSupplyPercent, 65.0f, 100.0f);
    midBoost = newMidBoost;
    brightIndex = juce::jlimit (0, 2, newBrightIndex);

    // Comes after the stores, because the bright cap takes its volume from the new driveDb or
    // master. midBoost needs no call here: process passes it to updateToneStack at the next block.
    updateBrightCap();
    setTargetIfChanged (powerMasterGain, powerMasterGainFor (powerMaster));
    setTargetIfChanged (supply, supplyPercent * 0.01f);
    setTargetIfChanged (sagAmount, sag);
    setTargetIfChanged (bassSmoothed, bass);
    setTargetIfChanged (midSmoothed, mid);
    setTargetIfChanged (trebleSmoothed, treble);
    setTargetIfChanged (presenceSmoothed, presence);

    if (! juce::approximatelyEqual (supplyPercent, lastSupplyPercent))
    {
        // The comparison value is kept apart from supplyPercent, so the exponentials in
        // updateSagTimeConstants run only when the supply really changes and not on each parameter
        // push.
        lastSupplyPercent = supplyPercent;
        updateSagTimeConstants();
    }
}

// Stores the two volumes without touching a smoother. They reach the volume networks when the next
// process call runs updateBlockCoefficients. A value that is not finite leaves the stored one in
// place, separately for each argument.
void AmpModel::setVolumes (float newDriveDb, float newMaster) noexcept
{
    if (std::isfinite (newDriveDb))
        driveDb = clampf (newDriveDb, 0.0f, 36.0f);
    if (std::isfinite (newMaster))
        master = clampf (newMaster, 0.0f, 1.0f);
}

void AmpModel::updateVolumeGains() noexcept
{
    // Without the bridge exactly one target is 1: jack 2, for example, gives blendI 0 and blendII
    // 1. With the bridge both are 1 whatever the jack. These are only targets, and the sample
    // loops glide towards them.
    const bool channelII = isChannelIIJack (inputJack);
    setTargetIfChanged (blendI, channelBridge || ! channelII ? 1.0f : 0.0f);
    setTargetIfChanged (blendII, channelBridge || channelII ? 1.0f : 0.0f);
}

void AmpModel::updateBrightCap() noexcept
{
    // The bright cap sits across the volume pot of the channel in use.
    const float volume = clampf (! channelBridge && isChannelIIJack (inputJack) ? driveDb / 36.0f : master, 0.0f, 1.0f);
    for (auto& channel : channels)
        channel.brightCap.prepare (brightIndex, volume);
}

void AmpModel::setInputJack (int jack) noexcept
{
    if (jack == inputJack)
        return;
    // The new jack must be stored before the three updates, since each of them reads inputJack to
    // find its pad, its channel or its volume control.
    inputJack = jack;
    updateInputJack();
    updateVolumeGains();
    updateBrightCap();
}

void AmpModel::updateInputJack() noexcept
{
    const bool bottom = inputJack == 1 || inputJack == 3;
    inputPad = bottom ? bottomJackPad : 1.0f;
    const auto fs = (float) oversampledRate;
    for (auto& channel : channels)
    {
        auto& lowPass = channel.jackLowPass;
        lowPass.sampleRate = (double) fs;
        if (bottom)
        {
            // Before prepare the rate may still be zero, and the division would then give no
            // usable coefficient; prepare calls this method again once the rate is known. The
            // cutoff is held to 0.45 of the rate, so it stays below half the rate.
            if (fs > 0.0f)
                lowPass.coefficient = std::exp (-2.0f * juce::MathConstants<float>::pi
                                                * std::min (0.45f * fs, AmpChannel::jackLowPassHz) / fs);
        }
        else
        {
            lowPass.coefficient = 0.0f; // y = x
        }
        // The state is cleared in both channels alike, which keeps them equal while channelsInStep
        // holds.
        lowPass.state = 0.0f;
    }
}

void AmpModel::setPowerMaster (float value) noexcept
{
    if (! std::isfinite (value))
        return;
    // The clamped value is stored as well as sent to the smoother, because setParameters, prepare
    // and reset derive the gain again from powerMaster.
    powerMaster = clampf (value, 0.0f, 1.0f);
    setTargetIfChanged (powerMasterGain, powerMasterGainFor (powerMaster));
}

void AmpModel::setChannelBridge (bool on) noexcept
{
    if (on == channelBridge)
        return;
    channelBridge = on;
    updateVolumeGains();
    updateBrightCap();
}

void AmpModel::updateToneStack (float newBass, float newMid, float newTreble, bool newMidBoost) noexcept
{
    // process calls this each block, so the cache spares the exponential and the filter design
    // while nothing moves. Exact comparison is right here: a finished ramp repeats the same value,
    // and any difference, however small, is a step of a ramp. The sample rate is not part of the
    // key, so prepare clears the cache by hand.
    if (newBass == toneCacheBass && newMid == toneCacheMid && newTreble == toneCacheTreble
        && newMidBoost == toneCacheMidBoost)
        return;

    toneCacheBass = newBass;
    toneCacheMid = newMid;
    toneCacheTreble = newTreble;
    toneCacheMidBoost = newMidBoost;

    // Gives the linear bass knob a logarithmic feel: 1 maps to 1, 0.5 to exp(-1.7), about 0.18,
    // and 0 to exp(-3.4), about 0.03, so the value never reaches zero.
    const double bassTaper = std::exp (3.4 * ((double) newBass - 1.0));
    const double boostDb = newMidBoost ? midBoostPeakDb : 0.0;
    for (auto& channel : channels)
        channel.toneStack.updateCoefficients (oversampledRate, newTreble, newMid, bassTaper, boostDb);
}

void AmpModel::updateSagTimeConstants() noexcept
{
    // Evaluated in double and stored in single: 1 - exp(-x) of a tiny x loses most of its digits in float.
    const auto fs = (double) (float) oversampledRate;
    // Measures how far the supply is lowered: 0 at 100 percent, 0.5 at 82.5 and 1 at 65. A lower
    // supply makes each time below longer: attack 4 to 8 ms, release 180 to 400 ms, and the bounce
    // low-pass falls from 5.5 to 2.5 Hz.
    const double c = (double) clampf ((100.0f - supplyPercent) / 35.0f, 0.0f, 1.0f);
    sagAttack = (float) (1.0 - std::exp (-1.0 / ((4.0 + 4.0 * c) * 0.001 * fs)));
    sagRelease = (float) (1.0 - std::exp (-1.0 / ((180.0 + 220.0 * c) * 0.001 * fs)));
    supplyLowPass = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * (5.5 - 3.0 * c) / fs));
    // This is a factor per sample, not a step size: the held peak is multiplied by it and falls to
    // about 37 percent in 150 ms.
    sagDecay = (float) std::exp (-1.0 / (0.15 * fs));
}

float AmpModel::getLatencySamples() const noexcept
{
    return oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f;
}

void AmpModel::updateBlockCoefficients() noexcept
{
    const bool channelII = isChannelIIJack (inputJack);
    const float fatTarget = fat ? 1.0f : 0.0f;
    for (auto& channel : channels)
    {
        // The bridge setting goes in before update, which then works out the network for the two
        // volumes and the channel in use. driveDb is divided by its 36 dB range to give a 0 to 1
        // position, so 18 dB is 0.5.
        channel.volumeNetwork.setBridge (channelBridge);
        channel.volumeNetwork.update (master, driveDb / 36.0f, channelII);
        channel.couplingI.setBlendTarget (fatTarget);
        channel.couplingII.setBlendTarget (fatTarget);
        if (channel.stage3LowPass.sampleRate > 0.0)
            channel.stage3LowPass.setCutoff (stage3CutoffHz);
    }

    const double release = fat ? 0.047 : 0.022;
    // Both sides are float on purpose. 0.022 as a double differs from its stored float, so
    // comparing without the cast would report a change in each block.
    if ((float) release != biasReleaseSeconds)
    {
        biasReleaseSeconds = (float) release;
        for (auto& channel : channels)
        {
            channel.biasI.setReleaseSeconds (std::max (release, 0.001));
            channel.biasII.setReleaseSeconds (std::max (release, 0.001));
        }
    }
}

void AmpModel::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (oversampler == nullptr || ! enabled)
        return;

    juce::ScopedNoDenormals noDenormals;

    const size_t numActive = std::min ({ numChannels, block.getNumChannels(), (size_t) 2 });
    for (size_t ch = numActive; ch < block.getNumChannels(); ++ch)
        block.getSingleChannelBlock (ch).clear();

    const auto numSamples = block.getNumSamples();
    const auto numOversampled = (int) numSamples * (int) oversampler->getOversamplingFactor();

    // Playback starts at the settings in force, not with a glide from the ones before the first parameter
    // push: the sound of the first 20 ms must not depend on how the host cuts its blocks.
    if (startPending)
        for (auto* smoother : { &powerMasterGain, &supply, &sagAmount, &bassSmoothed, &midSmoothed, &trebleSmoothed,
                                &presenceSmoothed, &blendI, &blendII })
            smoother->setCurrentAndTargetValue (smoother->getTargetValue());

    bassSmoothed.skip (numOversampled);
    midSmoothed.skip (numOversampled);
    trebleSmoothed.skip (numOversampled);
    presenceSmoothed.skip (numOversampled);
    updateToneStack (bassSmoothed.getCurrentValue(), midSmoothed.getCurrentValue(), trebleSmoothed.getCurrentValue(),
                     midBoost);
    updateBlockCoefficients();

    if (startPending)
    {
        // Nothing has run since prepare, so every state is still clear.
        for (auto& channel : channels)
        {
            channel.brightCap.snapToTargets();
            channel.couplingI.reset();
            channel.couplingII.reset();
        }
        startPending = false;
    }

    if (numSamples == 0 || numActive == 0)
        return;

    auto active = block.getSubsetChannelBlock (0, numActive);

    // A mono guitar usually reaches the amp on both channels. While both channels have had the same input
    // since the last reset their states are equal too, so channel 1 is channel 0's copy: compute it once.
    bool mirror = false;
    if (numActive < numChannels)
        channelsInStep = false; // channel 1 sits this block out
    if (numActive == 2 && channelsInStep)
    {
        mirror = std::memcmp (active.getChannelPointer (0), active.getChannelPointer (1), numSamples * sizeof (float)) == 0;
        if (! mirror)
        {
            channels[1].copyStateFrom (channels[0]);
            sagEnvelope[1] = sagEnvelope[0];
            sagPeak[1] = sagPeak[0];
            supplyBounce[1] = supplyBounce[0];
            previousDrop[1] = previousDrop[0];
            channelsInStep = false;
        }
    }

    auto up = oversampler->processSamplesUp (active);

    if (useLibraryTanh)
    {
        if (numActive == 2 && ! mirror) processOversampled<LibraryTanh, 2> (up);
        else processOversampled<LibraryTanh, 1> (up);
    }
    else
    {
        if (numActive == 2 && ! mirror) processOversampled<RationalTanh, 2> (up);
        else processOversampled<RationalTanh, 1> (up);
    }
    if (mirror)
        juce::FloatVectorOperations::copy (up.getChannelPointer (1), up.getChannelPointer (0), (int) up.getNumSamples());

    oversampler->processSamplesDown (active);

    // Finite input cannot produce a non-number here; should one arrive anyway, start clean rather than
    // hand it to every later stage for good.
    bool finite = true;
    for (size_t k = 0; k < numActive; ++k)
        finite = finite && channels[k].isFinite() && std::isfinite (sagEnvelope[k]) && std::isfinite (supplyBounce[k]);
    if (! finite)
    {
        reset();
        active.clear();
    }
}

// Both audio channels run step by step side by side, and the power stage of each sample runs one sample
// behind the preamp: the channels and the two stages are independent chains, so the processor overlaps them
// instead of waiting on one long chain per sample. The arithmetic of each channel is unchanged.
template <typename Math, size_t lanes>
void AmpModel::processOversampled (juce::dsp::AudioBlock<float>& block) noexcept
{
    const size_t numSamples = block.getNumSamples();
    float* data[lanes];
    AmpChannel* ch[lanes];
    for (size_t k = 0; k < lanes; ++k)
    {
        data[k] = block.getChannelPointer (k);
        ch[k] = &channels[k];
    }

    const float pad = inputPad;
    const float presenceKeep = 1.0f - 0.95f * presenceSmoothed.getCurrentValue();
    const float powerDrive = midBoost ? midBoostPowerGain : 1.0f;
    const float bounceScale = (float) oversampledRate * 30.0f * 0.001f;
    const float attack = sagAttack, release = sagRelease, decay = sagDecay, bounceLowPass = supplyLowPass;
    const CurveConstants<Math> curves;

    // The power stage of one channel in three parts, so that its chain can be spread between the steps of
    // the preamp chain. I: input with presence feedback.
    const auto powerInput = [presenceKeep, powerDrive] (AmpChannel& c, const PowerStageInput& in) noexcept
    {
        const float f = c.powerFeedback;
        const float h = c.presenceHighPass.processSample (f);
        flush (c.presenceHighPass.previousOutput);
        const float fb = 0.55f * (f - h + presenceKeep * h);
        return 1.35f * Math::tanh ((powerDrive * 2.6f * in.p / in.hP - 2.6f * fb / in.hP) / 1.35f);
    };

    // J, K: asymmetric shaping, feedback and droop; returns the shaped sample.
    const auto powerShape = [&curves] (AmpChannel& c, const PowerStageInput& in, float z) noexcept
    {
        double d = 0.0;
        if (z != 0.0f)
        {
            const double zd = (double) z;
            d = (Math::tanhShaping (0.85 * zd + 0.15 * (zd - 0.42 * Math::tanhShaping (zd / 0.42)) + shapeOffset)
                 - curves.shapeTanhOffset) / curves.shapeNorm;
        }
        const float dF = (float) d;
        c.powerFeedback = Math::tanh ((float) (0.9 * d)) * in.hP;
        flush (c.powerFeedback);
        c.droop += (dF * in.hP - c.droop) * 6.0e-5f;
        flush (c.droop);
        return dF;
    };

    // L, M: output transformer with the supply bounce, output coupling; returns the output sample.
    const auto powerOutput = [] (AmpChannel& c, const PowerStageInput& in, float dF) noexcept
    {
        const float q = c.powerLowPass.processSample (dF * in.hP - c.droop);
        flush (c.powerLowPass.state);
        const float a = Math::tanh (1.35f * q);
        const float sP4 = 4.0f * in.sP;
        const float o = sP4 * Math::tanh (((0.62f * a + 0.38f * a * a * a) / 1.35f) * in.bounceGain / sP4);
        const float out = c.outputHighPass.process (o);
        flush (c.outputHighPass.y1);
        return out;
    };

    // B and the parts of C and D that do not depend on the headroom, for one sample: the scaled triode
    // inputs 6.5 u - bias of both input triodes.
    const auto inputStage = [pad] (AmpChannel& c, float x0, double& v1, double& v2) noexcept
    {
        float v = pad * x0;
        v = c.inputHighPass.processSample (v);
        v = c.jackLowPass.processSample (v);
        const float x = c.bandLimitLowPass.processSample (v);
        const float u1 = c.shelfI.process (0.75f * (x - AmpChannel::bassCutAmount * c.bassCut.process (x)));
        v1 = 6.5 * (double) u1 - c.biasI.follow ((double) u1);
        const float u2 = c.shelfII.process (0.75f * x);
        v2 = 6.5 * (double) u2 - c.biasII.follow ((double) u2);
    };

    PowerStageInput pending[lanes];
    double v1[lanes], v2[lanes];
    if (numSamples > 0)
        for (size_t k = 0; k < lanes; ++k)
            inputStage (*ch[k], data[k][0], v1[k], v2[k]);

    for (size_t i = 0; i < numSamples; ++i)
    {
        const float pm = powerMasterGain.getNextValue();
        const float s = supply.getNextValue();
        const float g = sagAmount.getNextValue();
        const float bI = blendI.getNextValue();
        const float bII = blendII.getNextValue();

        const float triodeSupply = 1.0f - (1.0f - s) * 0.3f;
        const float sagDepth = (clampf ((1.0f - s) / 0.35f, 0.0f, 1.0f) * 0.4f + 0.12f) * g;
        const float powerSupplyScale = (clampf (s, 0.2f, 1.0f) * 0.15f + 0.85f) * 1.55f;

        PowerStageInput current[lanes];
        float e[lanes], drop[lanes], o1[lanes], o2[lanes], y[lanes], z[lanes] {}, shaped[lanes] {};
        double headroom[lanes], inverseHeadroom[lanes], t1[lanes], t2[lanes];
        const bool powerDue = i > 0; // the power stage runs one sample behind

        // A. Headroom under the sag of the previous sample.
        for (size_t k = 0; k < lanes; ++k)
        {
            e[k] = sagEnvelope[k];
            const float hT = std::max (0.2f, (1.0f - 0.05f * g * e[k]) * triodeSupply);
            const float dropF = clampf (sagDepth * e[k], 0.0f, 0.6f);
            const float sP = std::max (0.2f, (1.0f - dropF) * s);
            current[k].hP = std::max (0.05f, powerSupplyScale * sP);
            current[k].sP = sP;
            current[k].bounceGain = 1.0f + g * supplyBounce[k];
            drop[k] = s - sP;
            headroom[k] = (double) hT;
            inverseHeadroom[k] = 1.0 / headroom[k];
        }

        // The power stage of the previous sample and the input stage of the next one do not wait on this
        // sample's preamp chain: spread between its steps, they run while that chain is in flight.
        if (powerDue)
            for (size_t k = 0; k < lanes; ++k)
                z[k] = powerInput (*ch[k], pending[k]);

        // C, D. The two input triodes: every curve of this step is independent of the others.
        for (size_t k = 0; k < lanes; ++k)
            t1[k] = triode<Math> (v1[k], headroom[k], inverseHeadroom[k], curves);
        for (size_t k = 0; k < lanes; ++k)
            t2[k] = triode<Math> (v2[k], headroom[k], inverseHeadroom[k], curves);
        for (size_t k = 0; k < lanes; ++k)
        {
            o1[k] = ch[k]->couplingI.process ((float) ch[k]->biasI.removeDc (t1[k]));
            o2[k] = ch[k]->couplingII.process ((float) ch[k]->biasII.removeDc (t2[k]));
        }

        if (i + 1 < numSamples)
            for (size_t k = 0; k < lanes; ++k)
                inputStage (*ch[k], data[k][i + 1], v1[k], v2[k]);

        // E, F. Volume network, bright cap, mid shelf, the low-pass before the third triode. Each step runs
        // for both channels before the next, so their two chains interleave.
        for (size_t k = 0; k < lanes; ++k)
            y[k] = ch[k]->volumeNetwork.process ((double) (o1[k] * bI), (double) (o2[k] * bII));
        for (size_t k = 0; k < lanes; ++k)
            y[k] = ch[k]->shelfMid.process (ch[k]->brightCap.process (y[k]));
        for (size_t k = 0; k < lanes; ++k)
        {
            y[k] = ch[k]->stage3LowPass.processSample (y[k]);
            flush (ch[k]->stage3LowPass.state);
        }

        if (powerDue)
            for (size_t k = 0; k < lanes; ++k)
                shaped[k] = powerShape (*ch[k], pending[k], z[k]);

        // G, H. Third triode and tone stack; the power-stage input feeds the sag peak.
        double t3[lanes];
        for (size_t k = 0; k < lanes; ++k)
            t3[k] = triode<Math> (4.0 * (double) y[k] - ch[k]->biasIII.follow ((double) y[k]), headroom[k],
                                  inverseHeadroom[k], curves);
        for (size_t k = 0; k < lanes; ++k)
            y[k] = 1.5f * Math::tanh ((float) ch[k]->biasIII.removeDc (t3[k]) / 1.5f);
        for (size_t k = 0; k < lanes; ++k)
        {
            const float v = ch[k]->toneStack.process (y[k]);
            const float p = 1.6f * pm * v;
            current[k].p = p;
            sagPeak[k] = std::max (sagPeak[k], clampf (std::abs (p) * 2.6f * 2.2f / 1.55f, 0.0f, 1.0f));
        }

        if (powerDue)
            for (size_t k = 0; k < lanes; ++k)
                data[k][i - 1] = powerOutput (*ch[k], pending[k], shaped[k]);

        // N. Sag state for the next sample.
        for (size_t k = 0; k < lanes; ++k)
        {
            const float diff = sagPeak[k] - e[k];
            float envelope = e[k] + diff * (diff * attack > 0.0f ? attack : release);
            envelope = clampf (envelope, 0.0f, 1.0f);
            flush (envelope);
            sagEnvelope[k] = envelope;
            sagPeak[k] *= decay;
            flush (sagPeak[k]);
            const float delta = drop[k] - previousDrop[k];
            previousDrop[k] = drop[k];
            float bounce = supplyBounce[k] + (bounceScale * delta - supplyBounce[k]) * bounceLowPass;
            bounce = clampf (bounce, -0.35f, 0.35f);
            flush (bounce);
            supplyBounce[k] = bounce;
            pending[k] = current[k];
        }
    }

    if (numSamples > 0)
        for (size_t k = 0; k < lanes; ++k)
        {
            const float zLast = powerInput (*ch[k], pending[k]);
            const float shapedLast = powerShape (*ch[k], pending[k], zLast);
            data[k][numSamples - 1] = powerOutput (*ch[k], pending[k], shapedLast);
        }
}
} // namespace tamborn64
