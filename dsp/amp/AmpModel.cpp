#include "dsp/amp/AmpModel.h"

#include "dsp/amp/AmpLanes.h"
#include "dsp/amp/ShapingCurve.h"
#include "dsp/core/AudioMath.h"
#include "dsp/core/FastTanh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace tamborn64
{
namespace
{
// Operating point of the triode curves: tanh(x + 0.18) - tanh(0.18), scaled by 1 / tanh'(0.18) so the
// small-signal gain is the stage gain; the power stage's asymmetric shaping sits around a 0.1 offset.
constexpr double triodeOffset = 0.18;
using shaping::shapeOffset;

// Hides a constant from the compiler, which would otherwise fold tanh of it to the correctly rounded value
// while the run-time library may return its neighbour.
inline double atRunTime (double x) noexcept
{
    volatile double v = x;
    return v;
}

// The curves' constants, evaluated with the same tanh as the curves: silence in stays exactly silence out.
template <typename Math>
struct CurveConstants
{
    double triodeT0 = Math::tanh (atRunTime (triodeOffset));
    double triodeD0 = 1.0 - triodeT0 * triodeT0;
    double shapeTanhOffset = Math::tanh (atRunTime (shapeOffset));
    double shapeNorm = 1.0 + std::abs (shapeTanhOffset);
};

constexpr float flushThreshold = 1.0e-20f;

// Branch-free (minss/maxss); a NaN passes through, as with the comparison form.
inline float clampf (float x, float lo, float hi) noexcept
{
    return std::min (std::max (x, lo), hi);
}

inline void flush (float& x) noexcept
{
    if (std::abs (x) < flushThreshold)
        x = 0.0f;
}

// The plain form runs the model as written: the library's curves, tiny states flushed each sample, the volume
// network's full matrix product. The fast form flushes once per block (values between 1e-38 and 1e-20 are
// ordinary numbers, and the processor flushes denormals anyway) and folds the network's matrix.
template <typename Math>
constexpr bool isPlainForm = std::is_same_v<Math, LibraryTanh>;

template <bool each>
inline void flushIf (float& x) noexcept
{
    if constexpr (each)
        flush (x);
}

inline bool isChannelIIJack (int jack) noexcept
{
    return jack == 2 || jack == 3;
}

// One triode curve in double: (tanh(in / headroom + 0.18) - tanh(0.18)) * headroom / tanh'(0.18).
template <typename Math>
inline double triode (double scaledInput, double headroom, double inverseHeadroom, const CurveConstants<Math>& k) noexcept
{
    if constexpr (Math::useReciprocals)
        return (Math::tanh (scaledInput * inverseHeadroom + triodeOffset) - k.triodeT0) * (headroom * (1.0 / k.triodeD0));
    else
        return (Math::tanh (scaledInput / headroom + triodeOffset) - k.triodeT0) * headroom / k.triodeD0;
}

// What the power stage of one sample needs from the preamp and the supply of that sample.
struct PowerStageInput
{
    float p;           // power-stage input
    float hP;          // power headroom
    float sP;          // supply under sag
    float bounceGain;  // 1 + sag x supply bounce
};
} // namespace

// What both sample loops take from the model once per block.
struct AmpModel::BlockConstants
{
    float pad, presenceKeep, powerDrive, bounceScale, attack, release, decay, bounceLowPass;

    explicit BlockConstants (const AmpModel& amp) noexcept
        : pad (amp.inputPad),
          presenceKeep (1.0f - 0.95f * amp.presenceSmoothed.getCurrentValue()),
          powerDrive (amp.midBoost ? midBoostPowerGain : 1.0f),
          bounceScale ((float) amp.oversampledRate * 30.0f * 0.001f),
          attack (amp.sagAttack),
          release (amp.sagRelease),
          decay (amp.sagDecay),
          bounceLowPass (amp.supplyLowPass)
    {
    }
};

// The per-sample controls both channels share. While no smoother moves, the usual case, they hold for the
// whole block and are evaluated once.
struct AmpModel::SampleControls
{
    struct Values
    {
        float pm = 0.0f, s = 0.0f, g = 0.0f, bI = 0.0f, bII = 0.0f;
        float triodeSupply = 0.0f, sagDepth = 0.0f, powerSupplyScale = 0.0f;
    };
    Values values;
    bool steady;

    explicit SampleControls (AmpModel& amp) noexcept
        : steady (! (amp.powerMasterGain.isSmoothing() || amp.supply.isSmoothing() || amp.sagAmount.isSmoothing()
                     || amp.blendI.isSmoothing() || amp.blendII.isSmoothing()))
    {
        if (steady)
            next (amp); // a smoother at rest returns its target and stays put
    }

    // The values for the next sample.
    const Values& forSample (AmpModel& amp) noexcept
    {
        if (! steady)
            next (amp);
        return values;
    }

    void next (AmpModel& amp) noexcept
    {
        auto& [pm, s, g, bI, bII, triodeSupply, sagDepth, powerSupplyScale] = values;
        pm = amp.powerMasterGain.getNextValue();
        s = amp.supply.getNextValue();
        g = amp.sagAmount.getNextValue();
        bI = amp.blendI.getNextValue();
        bII = amp.blendII.getNextValue();
        triodeSupply = 1.0f - (1.0f - s) * 0.3f;
        sagDepth = (clampf ((1.0f - s) / 0.35f, 0.0f, 1.0f) * 0.4f + 0.12f) * g;
        powerSupplyScale = (clampf (s, 0.2f, 1.0f) * 0.15f + 0.85f) * 1.55f;
    }
};

AmpModel::~AmpModel() = default;

float AmpModel::powerMasterGainFor (float value) const noexcept
{
    return std::pow (10.0f, (36.0f * clampf (value, 0.0f, 1.0f) - 36.0f) / 20.0f);
}

void AmpModel::prepare (double newSampleRate, int maxBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = (size_t) juce::jlimit (1, 2, newNumChannels);

    oversampler.prepare (numChannels, (size_t) std::max (1, maxBlockSize));
    static_assert ((1 << oversamplingFactorLog2) == 4, "the oversampler is four times");

    oversampledRate = (double) oversampler.getOversamplingFactor() * sampleRate;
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

    oversampler.reset();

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
        lastSupplyPercent = supplyPercent;
        updateSagTimeConstants();
    }
}

void AmpModel::setVolumes (float newDriveDb, float newMaster) noexcept
{
    if (std::isfinite (newDriveDb))
        driveDb = clampf (newDriveDb, 0.0f, 36.0f);
    if (std::isfinite (newMaster))
        master = clampf (newMaster, 0.0f, 1.0f);
}

void AmpModel::updateVolumeGains() noexcept
{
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
            if (fs > 0.0f)
                lowPass.coefficient = std::exp (-2.0f * juce::MathConstants<float>::pi
                                                * std::min (0.45f * fs, AmpChannel::jackLowPassHz) / fs);
        }
        else
        {
            lowPass.coefficient = 0.0f; // y = x
        }
        lowPass.state = 0.0f;
    }
}

void AmpModel::setPowerMaster (float value) noexcept
{
    if (! std::isfinite (value))
        return;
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
    if (newBass == toneCacheBass && newMid == toneCacheMid && newTreble == toneCacheTreble
        && newMidBoost == toneCacheMidBoost)
        return;

    toneCacheBass = newBass;
    toneCacheMid = newMid;
    toneCacheTreble = newTreble;
    toneCacheMidBoost = newMidBoost;

    const double bassTaper = std::exp (3.4 * ((double) newBass - 1.0));
    const double boostDb = newMidBoost ? midBoostPeakDb : 0.0;
    for (auto& channel : channels)
        channel.toneStack.updateCoefficients (oversampledRate, newTreble, newMid, bassTaper, boostDb);
}

void AmpModel::updateSagTimeConstants() noexcept
{
    // Evaluated in double and stored in single: 1 - exp(-x) of a tiny x loses most of its digits in float.
    const auto fs = (double) (float) oversampledRate;
    const double c = (double) clampf ((100.0f - supplyPercent) / 35.0f, 0.0f, 1.0f);
    sagAttack = (float) (1.0 - std::exp (-1.0 / ((4.0 + 4.0 * c) * 0.001 * fs)));
    sagRelease = (float) (1.0 - std::exp (-1.0 / ((180.0 + 220.0 * c) * 0.001 * fs)));
    supplyLowPass = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * (5.5 - 3.0 * c) / fs));
    sagDecay = (float) std::exp (-1.0 / (0.15 * fs));
}

float AmpModel::getLatencySamples() const noexcept
{
    return oversampler.isPrepared() ? oversampler.getLatencyInSamples() : 0.0f;
}

void AmpModel::updateBlockCoefficients() noexcept
{
    const bool channelII = isChannelIIJack (inputJack);
    const float fatTarget = fat ? 1.0f : 0.0f;
    for (auto& channel : channels)
    {
        channel.volumeNetwork.setBridge (channelBridge);
        channel.volumeNetwork.update (master, driveDb / 36.0f, channelII);
        channel.couplingI.setBlendTarget (fatTarget);
        channel.couplingII.setBlendTarget (fatTarget);
        if (channel.stage3LowPass.sampleRate > 0.0)
            channel.stage3LowPass.setCutoff (stage3CutoffHz);
    }

    const double release = fat ? 0.047 : 0.022;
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
    if (! oversampler.isPrepared() || ! enabled)
        return;

    juce::ScopedNoDenormals noDenormals;

    const size_t numActive = std::min ({ numChannels, block.getNumChannels(), (size_t) 2 });
    for (size_t ch = numActive; ch < block.getNumChannels(); ++ch)
        block.getSingleChannelBlock (ch).clear();

    const auto numSamples = block.getNumSamples();
    const auto numOversampled = (int) numSamples * (int) oversampler.getOversamplingFactor();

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
    // The block in which they part (or channel 1 sits out) first hands channel 0's state to channel 1.
    bool mirror = false;
    if (numChannels == 2 && channelsInStep)
    {
        mirror = numActive == 2
              && std::memcmp (active.getChannelPointer (0), active.getChannelPointer (1), numSamples * sizeof (float)) == 0;
        if (! mirror)
        {
            channels[1].copyStateFrom (channels[0]);
            sagEnvelope[1] = sagEnvelope[0];
            sagPeak[1] = sagPeak[0];
            supplyBounce[1] = supplyBounce[0];
            previousDrop[1] = previousDrop[0];
            oversampler.copyChannelState (0, 1);
            channelsInStep = false;
        }
    }

    auto resampled = mirror ? active.getSubsetChannelBlock (0, 1) : active;
    auto up = oversampler.processSamplesUp (resampled);

    if (useLibraryTanh)
    {
        if (numActive == 2 && ! mirror) processOversampled<LibraryTanh, 2> (up);
        else processOversampled<LibraryTanh, 1> (up);
    }
    else
    {
        if (numActive == 2 && ! mirror)
        {
#if TAMBORN64_AMP_LANES
            processTwoLanes (up);
#else
            processOversampled<RationalTanh, 2> (up);
#endif
        }
        else
        {
            processOversampled<RationalTanh, 1> (up);
        }
    }

    oversampler.processSamplesDown (resampled);
    if (mirror)
        active.getSingleChannelBlock (1).copyFrom (active.getSingleChannelBlock (0));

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

#if TAMBORN64_AMP_LANES
// The states and coefficients of both AmpChannels in two-lane registers, for the stereo path: lane k is
// channel k. Each step below is the scalar step of processOversampled written with two-lane operations in the
// same order, so both channels come out bit for bit as the scalar code renders them.
struct AmpTwoLanes
{
    using F2 = lanes::F2;
    using D2 = lanes::D2;
    using M2 = lanes::M2;

    static F2 pack (float a, float b) noexcept { return lanes::f2 (a, b); }
    static D2 pack (double a, double b) noexcept { return lanes::d2 (a, b); }
    static M2 pack (bool a, bool b) noexcept { return mask (a, b); }
    static void unpack (F2 v, float& a, float& b) noexcept { a = lanes::lane0 (v); b = lanes::lane1 (v); }
    static void unpack (D2 v, double& a, double& b) noexcept { a = lanes::lane0 (v); b = lanes::lane1 (v); }
    static M2 mask (bool a, bool b) noexcept
    {
        const auto m = [] (bool on) { return on ? -1 : 0; };
        return { _mm_castsi128_ps (_mm_setr_epi32 (m (a), m (b), m (a), m (b))) };
    }
    static void unpack (M2 v, bool& a, bool& b) noexcept
    {
        const int bits = _mm_movemask_ps (v.v);
        a = (bits & 1) != 0;
        b = (bits & 2) != 0;
    }

    // The members of both channels, one line per filter: coefficients first, then states.
    template <typename Visit>
    static void visit (AmpChannel& a, AmpChannel& b, AmpTwoLanes& l, Visit&& v) noexcept
    {
        v (l.inHpC, a.inputHighPass.coefficient, b.inputHighPass.coefficient);
        v (l.inHpX, a.inputHighPass.previousInput, b.inputHighPass.previousInput);
        v (l.inHpY, a.inputHighPass.previousOutput, b.inputHighPass.previousOutput);
        v (l.jackC, a.jackLowPass.coefficient, b.jackLowPass.coefficient);
        v (l.jackS, a.jackLowPass.state, b.jackLowPass.state);
        v (l.bandC, a.bandLimitLowPass.coefficient, b.bandLimitLowPass.coefficient);
        v (l.bandS, a.bandLimitLowPass.state, b.bandLimitLowPass.state);
        v (l.bassC, a.bassCut.coefficient, b.bassCut.coefficient);
        v (l.bassS, a.bassCut.state, b.bassCut.state);
        visitShelf (a.shelfI, b.shelfI, l.shelfI, v);
        visitShelf (a.shelfII, b.shelfII, l.shelfII, v);
        visitShelf (a.shelfMid, b.shelfMid, l.shelfMid, v);
        visitBias (a.biasI, b.biasI, l.biasI, v);
        visitBias (a.biasII, b.biasII, l.biasII, v);
        visitBias (a.biasIII, b.biasIII, l.biasIII, v);
        visitCoupling (a.couplingI, b.couplingI, l.couplingI, v);
        visitCoupling (a.couplingII, b.couplingII, l.couplingII, v);

        auto& na = a.volumeNetwork;
        auto& nb = b.volumeNetwork;
        v (l.capI, na.folded.capI, nb.folded.capI);
        v (l.capII, na.folded.capII, nb.folded.capII);
        v (l.capHistory, na.folded.capHistory, nb.folded.capHistory);
        v (l.outI, na.folded.outI, nb.folded.outI);
        v (l.outII, na.folded.outII, nb.folded.outII);
        v (l.outHistory, na.folded.outHistory, nb.folded.outHistory);
        v (l.historyGain, na.folded.historyGain, nb.folded.historyGain);
        v (l.netSilent, na.silent, nb.silent);
        v (l.netHistory, na.historyCurrent, nb.historyCurrent);
        v (l.netVc, na.capacitorVoltage, nb.capacitorVoltage);
        v (l.netOut, na.outputVoltage, nb.outputVoltage);

        v (l.brightGlide, a.brightCap.glide, b.brightCap.glide);
        v (l.brightAmountTarget, a.brightCap.amountTarget, b.brightCap.amountTarget);
        v (l.brightCoeffTarget, a.brightCap.coefficientTarget, b.brightCap.coefficientTarget);
        v (l.brightAmount, a.brightCap.amount, b.brightCap.amount);
        v (l.brightCoeff, a.brightCap.coefficient, b.brightCap.coefficient);
        v (l.brightS, a.brightCap.state, b.brightCap.state);

        v (l.stage3C, a.stage3LowPass.coefficient, b.stage3LowPass.coefficient);
        v (l.stage3S, a.stage3LowPass.state, b.stage3LowPass.state);

        auto& ta = a.toneStack;
        auto& tb = b.toneStack;
        v (l.tb0, ta.b0, tb.b0);
        v (l.tb1, ta.b1, tb.b1);
        v (l.tb2, ta.b2, tb.b2);
        v (l.tb3, ta.b3, tb.b3);
        v (l.ta1, ta.a1, tb.a1);
        v (l.ta2, ta.a2, tb.a2);
        v (l.ta3, ta.a3, tb.a3);
        v (l.ts1, ta.s1, tb.s1);
        v (l.ts2, ta.s2, tb.s2);
        v (l.ts3, ta.s3, tb.s3);
        for (size_t i = 0; i < 5; ++i)
            v (l.peak[i], ta.peak[i], tb.peak[i]);
        v (l.peakS1, ta.peakS1, tb.peakS1);
        v (l.peakS2, ta.peakS2, tb.peakS2);
        v (l.peakActive, ta.peakActive, tb.peakActive);
        v (l.peakRuns, ta.peakRuns, tb.peakRuns);

        v (l.presC, a.presenceHighPass.coefficient, b.presenceHighPass.coefficient);
        v (l.presX, a.presenceHighPass.previousInput, b.presenceHighPass.previousInput);
        v (l.presY, a.presenceHighPass.previousOutput, b.presenceHighPass.previousOutput);
        v (l.powLpC, a.powerLowPass.coefficient, b.powerLowPass.coefficient);
        v (l.powLpS, a.powerLowPass.state, b.powerLowPass.state);
        v (l.outHpC, a.outputHighPass.coefficient, b.outputHighPass.coefficient);
        v (l.outHpX, a.outputHighPass.x1, b.outputHighPass.x1);
        v (l.outHpY, a.outputHighPass.y1, b.outputHighPass.y1);
        v (l.powerFeedback, a.powerFeedback, b.powerFeedback);
        v (l.droop, a.droop, b.droop);
    }

    struct Shelf { F2 b0, b1, a1, x1, y1; };
    struct Bias { D2 attack, release, dcCoeff, bias, dc; };
    struct Coupling { F2 thinC, fatC, lowC, glide, target, thinX, thinY, fatX, fatY, low, blend; };

    template <typename Visit>
    static void visitShelf (FirstOrderShelf& a, FirstOrderShelf& b, Shelf& l, Visit& v) noexcept
    {
        v (l.b0, a.b0, b.b0); v (l.b1, a.b1, b.b1); v (l.a1, a.a1, b.a1);
        v (l.x1, a.x1, b.x1); v (l.y1, a.y1, b.y1);
    }
    template <typename Visit>
    static void visitBias (BiasFollower& a, BiasFollower& b, Bias& l, Visit& v) noexcept
    {
        v (l.attack, a.attackCoeff, b.attackCoeff); v (l.release, a.releaseCoeff, b.releaseCoeff);
        v (l.dcCoeff, a.dcCoeff, b.dcCoeff); v (l.bias, a.bias, b.bias); v (l.dc, a.dc, b.dc);
    }
    template <typename Visit>
    static void visitCoupling (CouplingNetwork& a, CouplingNetwork& b, Coupling& l, Visit& v) noexcept
    {
        v (l.thinC, a.highPassThin, b.highPassThin); v (l.fatC, a.highPassFat, b.highPassFat);
        v (l.lowC, a.lowBoostCoeff, b.lowBoostCoeff); v (l.glide, a.blendGlide, b.blendGlide);
        v (l.target, a.blendTarget, b.blendTarget);
        v (l.thinX, a.thinX1, b.thinX1); v (l.thinY, a.thinY1, b.thinY1); v (l.fatX, a.fatX1, b.fatX1);
        v (l.fatY, a.fatY1, b.fatY1); v (l.low, a.lowState, b.lowState); v (l.blend, a.blend, b.blend);
    }

    static constexpr auto packLanes = [] (auto& lane, auto& x, auto& y) { lane = pack (x, y); };
    static constexpr auto unpackLanes = [] (auto& lane, auto& x, auto& y) { unpack (lane, x, y); };

    void load (AmpChannel& a, AmpChannel& b) noexcept { visit (a, b, *this, packLanes); }
    void store (AmpChannel& a, AmpChannel& b) noexcept { visit (a, b, *this, unpackLanes); }

    // For one audio channel: its Channel I and Channel II input filters as lanes 0 and 1.
    struct InputPairs
    {
        Shelf shelf;
        Bias bias;
        Coupling coupling;

        template <typename Visit>
        void visit (AmpChannel& c, Visit& v) noexcept
        {
            visitShelf (c.shelfI, c.shelfII, shelf, v);
            visitBias (c.biasI, c.biasII, bias, v);
            visitCoupling (c.couplingI, c.couplingII, coupling, v);
        }
        void load (AmpChannel& c) noexcept { visit (c, packLanes); }
        void store (AmpChannel& c) noexcept { visit (c, unpackLanes); }
    };

    // --- the filters, as their scalar process functions

    static F2 onePoleLowPass (F2 c, F2& state, F2 x) noexcept
    {
        state = (1.0f - c) * x + c * state;
        return state;
    }
    static F2 onePoleHighPass (F2 c, F2& previousInput, F2& previousOutput, F2 x) noexcept
    {
        previousOutput = c * ((x - previousInput) + previousOutput);
        previousInput = x;
        return previousOutput;
    }
    static F2 shelf (Shelf& s, F2 x) noexcept
    {
        const F2 y = s.b0 * x + s.b1 * s.x1 - s.a1 * s.y1;
        s.x1 = x;
        s.y1 = y;
        return y;
    }
    static D2 follow (Bias& b, D2 u) noexcept
    {
        using namespace lanes;
        const D2 over = keep (u - BiasFollower::threshold > d2 (0.0), u - BiasFollower::threshold);
        const D2 scaled = over * BiasFollower::depth;
        const D2 target = select (scaled < d2 (BiasFollower::maximumBias), scaled, d2 (BiasFollower::maximumBias));
        b.bias = b.bias + (target - b.bias) * select (target > b.bias, b.attack, b.release);
        return b.bias;
    }
    static D2 removeDc (Bias& b, D2 t) noexcept
    {
        b.dc = b.dc + (t - b.dc) * b.dcCoeff;
        return t - b.dc;
    }
    // The blend's glide has reached its fixed point in both lanes (it may stop an ulp short of the target,
    // where the step rounds away): skipping the step then changes nothing.
    static bool blendFixed (const Coupling& c) noexcept
    {
        const F2 next = c.target + (c.blend - c.target) * c.glide;
        return (_mm_movemask_ps (_mm_cmpeq_ps (next.v, c.blend.v)) & 3) == 3;
    }
    static F2 coupling (Coupling& c, F2 w, bool fixedBlend) noexcept
    {
        const F2 thin = (w + c.thinY - c.thinX) * c.thinC;
        c.thinX = w;
        c.thinY = thin;
        const F2 fat = (w + c.fatY - c.fatX) * c.fatC;
        c.fatX = w;
        c.fatY = fat;
        c.low = c.lowC * c.low + (1.0f - c.lowC) * fat;
        if (! fixedBlend)
            c.blend = c.target + (c.blend - c.target) * c.glide;
        return thin + c.blend * ((fat + CouplingNetwork::lowBoostLift * c.low) - thin);
    }
    // VolumeNetwork::processFolded.
    F2 volumeNetwork (D2 sourceI, D2 sourceII) noexcept
    {
        const D2 vc = capI * sourceI + capII * sourceII + capHistory * netHistory;
        const D2 v4 = outI * sourceI + outII * sourceII + outHistory * netHistory;
        netHistory = historyGain * vc - netHistory;
        netVc = vc;
        netOut = v4;
        return { _mm_andnot_ps (netSilent.v, lanes::toFloat (v4).v) };
    }
    static F2 glideTowards (F2 current, F2 target, F2 glide) noexcept
    {
        const F2 next = target + (current - target) * glide;
        return lanes::select (M2 { _mm_cmpeq_ps (next.v, current.v) }, target, next);
    }
    // Both lanes' amounts and corners at their targets, where the glides leave them.
    bool brightSettled() const noexcept
    {
        const __m128 same = _mm_and_ps (_mm_cmpeq_ps (brightAmount.v, brightAmountTarget.v),
                                        _mm_cmpeq_ps (brightCoeff.v, brightCoeffTarget.v));
        return (_mm_movemask_ps (same) & 3) == 3;
    }
    F2 brightCap (F2 x, bool settled) noexcept
    {
        using namespace lanes;
        if (! settled)
        {
            brightAmount = glideTowards (brightAmount, brightAmountTarget, brightGlide);
            brightCoeff = glideTowards (brightCoeff, brightCoeffTarget, brightGlide);
        }
        const M2 on = brightAmount > f2 (1.0e-7f) && brightCoeff > f2 (0.0f);
        const F2 s = brightCoeff * brightS + (1.0f - brightCoeff) * x;
        brightS = select (on, s, brightS);
        return select (on, x + brightAmount * (x - s), x);
    }
    F2 toneStack (F2 x) noexcept
    {
        using namespace lanes;
        const D2 in = toDouble (x);
        const D2 y = tb0 * in + ts1;
        ts1 = tb1 * in - ta1 * y + ts2;
        ts2 = tb2 * in - ta2 * y + ts3;
        ts3 = tb3 * in - ta3 * y;
        const F2 v = toFloat (y);

        // Lanes whose peak is a pass-through with empty states return the section's output, as the scalar
        // code does when it skips the peak.
        const M2 runs = peakRuns;
        if (! anyLane (runs))
            return v;
        const F2 out = peak[0] * v + peakS1;
        const F2 s1 = peak[1] * v - peak[3] * out + peakS2;
        const F2 s2 = peak[2] * v - peak[4] * out;
        peakS1 = select (runs, s1, peakS1);
        peakS2 = select (runs, s2, peakS2);
        const F2 zero = f2 (0.0f);
        peakRuns = runs && (peakActive || peakS1 != zero || peakS2 != zero);
        return select (runs, out, v);
    }

    F2 inHpC, inHpX, inHpY, jackC, jackS, bandC, bandS, bassC, bassS;
    Shelf shelfI, shelfII, shelfMid;
    Bias biasI, biasII, biasIII;
    Coupling couplingI, couplingII;
    D2 capI, capII, capHistory, outI, outII, outHistory, historyGain, netHistory, netVc, netOut;
    M2 netSilent;
    F2 brightGlide, brightAmountTarget, brightCoeffTarget, brightAmount, brightCoeff, brightS;
    F2 stage3C, stage3S;
    D2 tb0, tb1, tb2, tb3, ta1, ta2, ta3, ts1, ts2, ts3;
    F2 peak[5];
    F2 peakS1, peakS2;
    M2 peakActive, peakRuns;
    F2 presC, presX, presY, powLpC, powLpS, outHpC, outHpX, outHpY, powerFeedback, droop;
};
#endif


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

    const BlockConstants perBlock (*this);
    const CurveConstants<Math> curves;
    constexpr bool flushEach = isPlainForm<Math>;

    // The power stage of one channel in three parts, so that its chain can be spread between the steps of
    // the preamp chain. I: input with presence feedback.
    const auto powerInput = [&perBlock] (AmpChannel& c, const PowerStageInput& in) noexcept
    {
        const float f = c.powerFeedback;
        const float h = c.presenceHighPass.processSample (f);
        flushIf<flushEach> (c.presenceHighPass.previousOutput);
        const float fb = 0.55f * (f - h + perBlock.presenceKeep * h);
        return 1.35f * Math::tanh ((perBlock.powerDrive * 2.6f * in.p / in.hP - 2.6f * fb / in.hP) / 1.35f);
    };

    // J, K: asymmetric shaping, feedback and droop; returns the shaped sample.
    const auto powerShape = [&curves] (AmpChannel& c, const PowerStageInput& in, float z) noexcept
    {
        double d = 0.0;
        if (z != 0.0f)
        {
            const double zd = (double) z;
            if constexpr (isPlainForm<Math>)
                d = (Math::tanh (0.85 * zd + 0.15 * (zd - 0.42 * Math::tanh (zd / 0.42)) + shapeOffset)
                     - curves.shapeTanhOffset) / curves.shapeNorm;
            else
                d = shaping::curve (zd);
        }
        const float dF = (float) d;
        c.powerFeedback = Math::tanh ((float) (0.9 * d)) * in.hP;
        flushIf<flushEach> (c.powerFeedback);
        c.droop += (dF * in.hP - c.droop) * 6.0e-5f;
        flushIf<flushEach> (c.droop);
        return dF;
    };

    // L, M: output transformer with the supply bounce, output coupling; returns the output sample.
    const auto powerOutput = [] (AmpChannel& c, const PowerStageInput& in, float dF) noexcept
    {
        const float q = c.powerLowPass.processSample (dF * in.hP - c.droop);
        flushIf<flushEach> (c.powerLowPass.state);
        const float a = Math::tanh (1.35f * q);
        const float sP4 = 4.0f * in.sP;
        const float o = sP4 * Math::tanh (((0.62f * a + 0.38f * a * a * a) / 1.35f) * in.bounceGain / sP4);
        const float out = c.outputHighPass.process (o);
        flushIf<flushEach> (c.outputHighPass.y1);
        return out;
    };

    // B and the parts of C and D that do not depend on the headroom, for one sample: the scaled triode
    // inputs 6.5 u - bias of both input triodes.
    const auto jackInput = [&perBlock] (AmpChannel& c, float x0) noexcept
    {
        float v = perBlock.pad * x0;
        v = c.inputHighPass.processSample (v);
        v = c.jackLowPass.processSample (v);
        return c.bandLimitLowPass.processSample (v);
    };
    const auto inputStage = [&jackInput] (AmpChannel& c, float x0, double& v1, double& v2) noexcept
    {
        const float x = jackInput (c, x0);
        const float u1 = c.shelfI.process<flushEach> (0.75f * (x - AmpChannel::bassCutAmount * c.bassCut.process (x)));
        v1 = 6.5 * (double) u1 - c.biasI.follow ((double) u1);
        const float u2 = c.shelfII.process<flushEach> (0.75f * x);
        v2 = 6.5 * (double) u2 - c.biasII.follow ((double) u2);
    };

#if TAMBORN64_AMP_LANES
    // One channel: Channel I's and Channel II's filters from the shelves to the coupling run in the two lanes
    // of one register, each lane with the scalar filter's operations.
    namespace ln = tamborn64::lanes;
    constexpr bool pairedInput = lanes == 1 && std::is_same_v<Math, RationalTanh>;
    AmpTwoLanes::InputPairs pairs;
    ln::D2 v12 {}; // the scaled triode inputs of Channel I and Channel II
    const auto pairedInputStage = [&pairs, &v12, &jackInput] (AmpChannel& c, float x0) noexcept
    {
        const float x = jackInput (c, x0);
        const float lowCut = 0.75f * (x - AmpChannel::bassCutAmount * c.bassCut.process (x));
        const ln::D2 u = ln::toDouble (AmpTwoLanes::shelf (pairs.shelf, ln::f2 (lowCut, 0.75f * x)));
        v12 = 6.5 * u - AmpTwoLanes::follow (pairs.bias, u);
    };
    bool pairedBlendFixed = false;
    if constexpr (pairedInput)
    {
        pairs.load (*ch[0]);
        pairedBlendFixed = AmpTwoLanes::blendFixed (pairs.coupling); // targets move only between blocks
    }
#endif

    SampleControls controls (*this);
    // Targets move only between blocks: a settled bright cap stays settled for the block.
    bool brightSettled[lanes];
    for (size_t k = 0; k < lanes; ++k)
        brightSettled[k] = ch[k]->brightCap.isSettled();
    PowerStageInput pending[lanes];
    double v1[lanes], v2[lanes];
    const auto nextInput = [&] (size_t index) noexcept
    {
#if TAMBORN64_AMP_LANES
        if constexpr (pairedInput)
        {
            pairedInputStage (*ch[0], data[0][index]);
            return;
        }
#endif
        for (size_t k = 0; k < lanes; ++k)
            inputStage (*ch[k], data[k][index], v1[k], v2[k]);
    };
    if (numSamples > 0)
        nextInput (0);

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto [pm, s, g, bI, bII, triodeSupply, sagDepth, powerSupplyScale] = controls.forSample (*this);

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
#if TAMBORN64_AMP_LANES
        if constexpr (pairedInput)
        {
            const ln::D2 both = (ln::tanhRationalTriode (v12 * inverseHeadroom[0] + triodeOffset) - curves.triodeT0)
                              * (headroom[0] * (1.0 / curves.triodeD0));
            const ln::F2 o = AmpTwoLanes::coupling (pairs.coupling, ln::toFloat (AmpTwoLanes::removeDc (pairs.bias, both)),
                                                    pairedBlendFixed);
            o1[0] = ln::lane0 (o);
            o2[0] = ln::lane1 (o);
        }
        else
#endif
        {
            for (size_t k = 0; k < lanes; ++k)
                t1[k] = triode<Math> (v1[k], headroom[k], inverseHeadroom[k], curves);
            for (size_t k = 0; k < lanes; ++k)
                t2[k] = triode<Math> (v2[k], headroom[k], inverseHeadroom[k], curves);
            for (size_t k = 0; k < lanes; ++k)
            {
                o1[k] = ch[k]->couplingI.process ((float) ch[k]->biasI.removeDc (t1[k]));
                o2[k] = ch[k]->couplingII.process ((float) ch[k]->biasII.removeDc (t2[k]));
            }
        }

        if (i + 1 < numSamples)
            nextInput (i + 1);

        // E, F. Volume network, bright cap, mid shelf, the low-pass before the third triode. Each step runs
        // for both channels before the next, so their two chains interleave.
        for (size_t k = 0; k < lanes; ++k)
        {
            auto& network = ch[k]->volumeNetwork;
            const double sourceI = (double) (o1[k] * bI), sourceII = (double) (o2[k] * bII);
            y[k] = isPlainForm<Math> ? network.process (sourceI, sourceII) : network.processFolded (sourceI, sourceII);
        }
        for (size_t k = 0; k < lanes; ++k)
        {
            auto& bright = ch[k]->brightCap;
            const float b = brightSettled[k] ? bright.template processSettled<flushEach> (y[k])
                                             : bright.template process<flushEach> (y[k]);
            y[k] = ch[k]->shelfMid.template process<flushEach> (b);
        }
        for (size_t k = 0; k < lanes; ++k)
        {
            y[k] = ch[k]->stage3LowPass.processSample (y[k]);
            flushIf<flushEach> (ch[k]->stage3LowPass.state);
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
            const float v = ch[k]->toneStack.template process<flushEach> (y[k]);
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
            float envelope = e[k] + diff * (diff * perBlock.attack > 0.0f ? perBlock.attack : perBlock.release);
            envelope = clampf (envelope, 0.0f, 1.0f);
            flushIf<flushEach> (envelope);
            sagEnvelope[k] = envelope;
            sagPeak[k] *= perBlock.decay;
            flushIf<flushEach> (sagPeak[k]);
            const float delta = drop[k] - previousDrop[k];
            previousDrop[k] = drop[k];
            float bounce = supplyBounce[k] + (perBlock.bounceScale * delta - supplyBounce[k]) * perBlock.bounceLowPass;
            bounce = clampf (bounce, -0.35f, 0.35f);
            flushIf<flushEach> (bounce);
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
#if TAMBORN64_AMP_LANES
    if constexpr (pairedInput)
        pairs.store (*ch[0]);
#endif
    if constexpr (! flushEach)
        for (size_t k = 0; k < lanes; ++k)
            flushTinyStates (k);
}
#if TAMBORN64_AMP_LANES
// processOversampled<RationalTanh, 2> with both channels in one register: the same steps in the same order.
void AmpModel::processTwoLanes (juce::dsp::AudioBlock<float>& block) noexcept
{
    using namespace lanes;
    using Math = RationalTanh;

    const size_t numSamples = block.getNumSamples();
    if (numSamples == 0)
        return;
    float* const left = block.getChannelPointer (0);
    float* const right = block.getChannelPointer (1);

    AmpTwoLanes l;
    l.load (channels[0], channels[1]);

    const BlockConstants perBlock (*this);
    const CurveConstants<Math> curves;
    const double inverseD0 = 1.0 / curves.triodeD0;

    F2 sagEnv = f2 (sagEnvelope[0], sagEnvelope[1]);
    F2 peakHold = f2 (sagPeak[0], sagPeak[1]);
    F2 bounceState = f2 (supplyBounce[0], supplyBounce[1]);
    F2 dropBefore = f2 (previousDrop[0], previousDrop[1]);

    struct Pending { F2 p, hP, sP, bounceGain; };

    const auto triode = [&curves, inverseD0] (D2 scaledInput, D2 headroom, D2 inverseHeadroom) noexcept
    {
        return (tanhRationalTriode (scaledInput * inverseHeadroom + triodeOffset) - curves.triodeT0) * (headroom * inverseD0);
    };

    const auto powerInput = [&l, &perBlock] (const Pending& in) noexcept
    {
        const F2 f = l.powerFeedback;
        const F2 h = AmpTwoLanes::onePoleHighPass (l.presC, l.presX, l.presY, f);
        const F2 fb = 0.55f * (f - h + perBlock.presenceKeep * h);
        return 1.35f * tanhRationalSingle (((perBlock.powerDrive * 2.6f) * in.p / in.hP - 2.6f * fb / in.hP) / 1.35f);
    };

    const auto powerShape = [&l] (const Pending& in, F2 z) noexcept
    {
        const D2 zd = toDouble (z);
        const D2 d = keep (zd != d2 (0.0), shapingCurve (zd));
        const F2 dF = toFloat (d);
        l.powerFeedback = tanhRationalSingle (toFloat (0.9 * d)) * in.hP;
        l.droop = l.droop + (dF * in.hP - l.droop) * 6.0e-5f;
        return dF;
    };

    const auto powerOutput = [&l] (const Pending& in, F2 dF) noexcept
    {
        const F2 q = AmpTwoLanes::onePoleLowPass (l.powLpC, l.powLpS, dF * in.hP - l.droop);
        const F2 a = tanhRationalSingle (1.35f * q);
        const F2 sP4 = 4.0f * in.sP;
        const F2 o = sP4 * tanhRationalSingle (((0.62f * a + 0.38f * a * a * a) / 1.35f) * in.bounceGain / sP4);
        l.outHpY = (o + l.outHpY - l.outHpX) * l.outHpC;
        l.outHpX = o;
        return l.outHpY;
    };

    const auto inputStage = [&l, &perBlock] (F2 x0, D2& v1, D2& v2) noexcept
    {
        F2 v = perBlock.pad * x0;
        v = AmpTwoLanes::onePoleHighPass (l.inHpC, l.inHpX, l.inHpY, v);
        v = AmpTwoLanes::onePoleLowPass (l.jackC, l.jackS, v);
        const F2 x = AmpTwoLanes::onePoleLowPass (l.bandC, l.bandS, v);
        l.bassS = l.bassC * l.bassS + (1.0f - l.bassC) * x;
        const F2 u1 = AmpTwoLanes::shelf (l.shelfI, 0.75f * (x - AmpChannel::bassCutAmount * l.bassS));
        const D2 u1d = toDouble (u1);
        v1 = 6.5 * u1d - AmpTwoLanes::follow (l.biasI, u1d);
        const F2 u2 = AmpTwoLanes::shelf (l.shelfII, 0.75f * x);
        const D2 u2d = toDouble (u2);
        v2 = 6.5 * u2d - AmpTwoLanes::follow (l.biasII, u2d);
    };

    SampleControls controls (*this);
    const bool brightSettled = l.brightSettled(); // for the block, as in the one-channel loop
    const bool blendIFixed = AmpTwoLanes::blendFixed (l.couplingI), blendIIFixed = AmpTwoLanes::blendFixed (l.couplingII);
    Pending pending {};
    D2 v1, v2;
    inputStage (f2 (left[0], right[0]), v1, v2);

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto [pm, s, g, bI, bII, triodeSupply, sagDepth, powerSupplyScale] = controls.forSample (*this);
        const bool powerDue = i > 0;

        // A.
        const F2 e = sagEnv;
        const F2 hT = stdMax (f2 (0.2f), (1.0f - (0.05f * g) * e) * triodeSupply);
        const F2 dropF = clamp (sagDepth * e, 0.0f, 0.6f);
        Pending current;
        const F2 sP = stdMax (f2 (0.2f), (1.0f - dropF) * s);
        current.hP = stdMax (f2 (0.05f), powerSupplyScale * sP);
        current.sP = sP;
        current.bounceGain = 1.0f + g * bounceState;
        const F2 drop = s - sP;
        const D2 headroom = toDouble (hT);
        const D2 inverseHeadroom = 1.0 / headroom;

        F2 z {}, shaped {};
        if (powerDue)
            z = powerInput (pending);

        // C, D.
        const D2 t1 = triode (v1, headroom, inverseHeadroom);
        const D2 t2 = triode (v2, headroom, inverseHeadroom);
        const F2 o1 = AmpTwoLanes::coupling (l.couplingI, toFloat (AmpTwoLanes::removeDc (l.biasI, t1)), blendIFixed);
        const F2 o2 = AmpTwoLanes::coupling (l.couplingII, toFloat (AmpTwoLanes::removeDc (l.biasII, t2)), blendIIFixed);

        if (i + 1 < numSamples)
            inputStage (f2 (left[i + 1], right[i + 1]), v1, v2);

        // E, F.
        F2 y = l.volumeNetwork (toDouble (o1 * bI), toDouble (o2 * bII));
        y = AmpTwoLanes::shelf (l.shelfMid, l.brightCap (y, brightSettled));
        y = AmpTwoLanes::onePoleLowPass (l.stage3C, l.stage3S, y);

        if (powerDue)
            shaped = powerShape (pending, z);

        // G, H.
        const D2 yd = toDouble (y);
        const D2 t3 = triode (4.0 * yd - AmpTwoLanes::follow (l.biasIII, yd), headroom, inverseHeadroom);
        y = 1.5f * tanhRationalSingle (toFloat (AmpTwoLanes::removeDc (l.biasIII, t3)) / 1.5f);
        const F2 p = (1.6f * pm) * l.toneStack (y);
        current.p = p;
        peakHold = stdMax (peakHold, clamp (abs (p) * 2.6f * 2.2f / 1.55f, 0.0f, 1.0f));

        if (powerDue)
        {
            const F2 out = powerOutput (pending, shaped);
            left[i - 1] = lane0 (out);
            right[i - 1] = lane1 (out);
        }

        // N.
        const F2 diff = peakHold - e;
        F2 envelope = e + diff * select (diff * perBlock.attack > f2 (0.0f), f2 (perBlock.attack), f2 (perBlock.release));
        envelope = clamp (envelope, 0.0f, 1.0f);
        sagEnv = envelope;
        peakHold = peakHold * perBlock.decay;
        const F2 delta = drop - dropBefore;
        dropBefore = drop;
        F2 bounce = bounceState + (perBlock.bounceScale * delta - bounceState) * perBlock.bounceLowPass;
        bounce = clamp (bounce, -0.35f, 0.35f);
        bounceState = bounce;
        pending = current;
    }

    const F2 zLast = powerInput (pending);
    const F2 shapedLast = powerShape (pending, zLast);
    const F2 out = powerOutput (pending, shapedLast);
    left[numSamples - 1] = lane0 (out);
    right[numSamples - 1] = lane1 (out);

    l.store (channels[0], channels[1]);
    sagEnvelope = { lane0 (sagEnv), lane1 (sagEnv) };
    sagPeak = { lane0 (peakHold), lane1 (peakHold) };
    supplyBounce = { lane0 (bounceState), lane1 (bounceState) };
    previousDrop = { lane0 (dropBefore), lane1 (dropBefore) };
    flushTinyStates (0);
    flushTinyStates (1);
}

void AmpModel::flushTinyStates (size_t channel) noexcept
{
    channels[channel].flushTinyStates();
    for (auto* state : { &sagEnvelope[channel], &sagPeak[channel], &supplyBounce[channel] })
        flush (*state);
}
#endif


} // namespace tamborn64
