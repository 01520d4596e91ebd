/*
 * Manages the life cycle of one amplifier channel's filters and states: setting up, clearing,
 * copying, flushing and checking them. The audio processing itself is not done by these methods.
 * prepare has to come first because the coefficients depend on the oversampled rate. reset and
 * copyStateFrom name each member by hand, so a member added to the struct must be added to both.
 */
#include "dsp/amp/AmpChannel.h"

#include "dsp/core/AudioMath.h"

#include <algorithm>
#include <cmath>

namespace tamborn64
{
void AmpChannel::prepare (double oversampledRate) noexcept
{
    const double fs = oversampledRate;
    // Some parts take a float rate, held at 1 or more so it stays positive; the others receive the
    // double as given.
    const float rate = std::max (1.0f, (float) fs);

    inputHighPass.prepare (fs, inputHighPassHz);
    jackLowPass.prepare (fs, jackLowPassHz);
    bassCut.setup (rate, rcForCutoff (bassCutHz));
    bandLimitLowPass.prepare (fs, bandLimitHz);

    // Switch off and at full volume until the first parameter push sets the real targets.
    brightCap.setSampleRate (rate);
    brightCap.prepare (0, 1.0f);
    // Comes after prepare so that the glides snap to the settings just made instead of moving
    // toward them.
    brightCap.reset();

    couplingI.prepare (rate);
    couplingII.prepare (rate);
    biasI.prepare (fs);
    biasII.prepare (fs);
    biasIII.prepare (fs);
    stage3LowPass.prepare (fs, stage3PrepareHz);
    powerLowPass.prepare (fs, powerLowPassHz);
    outputHighPass.setup (rate, outputHighPassSeconds);
    presenceHighPass.prepare (fs, presenceHz);
    volumeNetwork.prepare (std::max (fs, 1000.0));
    toneStack.prepare();

    shelfI.setup (inputShelfHz, inputShelfLowGain, fs);
    shelfII.setup (inputShelfHz, inputShelfLowGain, fs);
    shelfMid.setup (midShelfHz, midShelfLowGain, fs);
    // The two input stages share this release time; biasIII keeps what its own prepare gave it.
    biasI.setReleaseSeconds (inputTriodeReleaseSeconds);
    biasII.setReleaseSeconds (inputTriodeReleaseSeconds);

    powerFeedback = 0.0f;
    droop = 0.0f;
}

void AmpChannel::reset() noexcept
{
    brightCap.reset();
    inputHighPass.reset();
    jackLowPass.reset();
    bassCut.reset();
    bandLimitLowPass.reset();
    shelfI.reset();
    shelfII.reset();
    shelfMid.reset();
    stage3LowPass.reset();
    powerLowPass.reset();
    presenceHighPass.reset();
    outputHighPass.reset();
    couplingI.reset();
    couplingII.reset();
    toneStack.reset();
    biasI.reset();
    biasII.reset();
    biasIII.reset();
    volumeNetwork.reset();
    powerFeedback = 0.0f;
    droop = 0.0f;
}

// Plain assignment carries coefficients and settings along with the states, so the copy goes on
// exactly where the other channel stands. The tone stack is the exception: its coefficients must
// already match, or the copied states would continue under a different filter.
void AmpChannel::copyStateFrom (const AmpChannel& other) noexcept
{
    inputHighPass = other.inputHighPass;
    jackLowPass = other.jackLowPass;
    bandLimitLowPass = other.bandLimitLowPass;
    bassCut = other.bassCut;
    shelfI = other.shelfI;
    shelfII = other.shelfII;
    biasI = other.biasI;
    biasII = other.biasII;
    biasIII = other.biasIII;
    couplingI = other.couplingI;
    couplingII = other.couplingII;
    volumeNetwork = other.volumeNetwork;
    brightCap = other.brightCap;
    shelfMid = other.shelfMid;
    stage3LowPass = other.stage3LowPass;
    toneStack.copyStateFrom (other.toneStack);
    presenceHighPass = other.presenceHighPass;
    powerLowPass = other.powerLowPass;
    outputHighPass = other.outputHighPass;
    powerFeedback = other.powerFeedback;
    droop = other.droop;
}

// Decaying states would otherwise drift into denormals, which many processors handle slowly. Only
// the states named here and in the called methods are touched.
void AmpChannel::flushTinyStates() noexcept
{
    shelfI.flushTinyStates();
    shelfII.flushTinyStates();
    brightCap.flushTinyStates();
    shelfMid.flushTinyStates();
    toneStack.flushTinyStates();
    // The braced list needs one pointer type throughout, so a state of another type has to be
    // flushed separately.
    for (auto* state : { &stage3LowPass.state, &presenceHighPass.previousOutput, &powerFeedback, &droop,
                         &powerLowPass.state, &outputHighPass.y1 })
        *state = flushTiny (*state);
}

// Infinity fails the test as well as NaN, so an overflowed state is caught too. It only reads:
// restoring the channel is left to the caller.
bool AmpChannel::isFinite() const noexcept
{
    // A non-number anywhere upstream reaches one of these within a sample and then stays there.
    return std::isfinite (inputHighPass.previousOutput)
        && std::isfinite (biasI.getBias())
        && std::isfinite (biasII.getBias())
        && std::isfinite (volumeNetwork.getCapacitorVoltage())
        && std::isfinite (biasIII.getBias())
        && std::isfinite (powerFeedback)
        && std::isfinite (droop)
        && std::isfinite (outputHighPass.y1);
}
} // namespace tamborn64
