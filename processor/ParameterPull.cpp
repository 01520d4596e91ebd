#include "processor/Tamborn64AudioProcessor.h"

#include "dsp/AudioMath.h"

namespace
{
// Stored and new values differ; a NaN on either side counts as a change.
bool changed (float stored, float value) noexcept
{
    return ! (stored == value);
}
} // namespace

// Reads every parameter once per block, in a fixed order, and hands plain values to the units.
void Tamborn64AudioProcessor::updateDspFromParameters() noexcept
{
    // pull: tuner flags
    tuner.setEnabled (on (Param::tunerEnabled));
    tuner.setMuteWhileActive (on (Param::tunerMuteWhileActive));

    if (const auto db = juce::jlimit (-24.0f, 24.0f, read (Param::globalInputGainDb)); changed (inputGain.getGainDecibels(), db))
        inputGain.setGainDecibels (db);

    // pull: noise gate
    noiseGate.setEnabled (on (Param::noiseGateEnabled));
    noiseGate.setThresholdDb (juce::jlimit (-80.0f, -20.0f, read (Param::noiseGateThresholdDb)));

    // pull: pedal switches and amp enable

    // pull: phaser

    // pull: flanger

    // pull: six-band EQ

    // pull: echo

    // pull: amplifier

    // pull: preComp
    preComp.setEnabled (on (Param::preCompEnabled));
    {
        const auto makeup = read (Param::preCompMakeup);
        const auto release = read (Param::preCompRelease);
        const auto attack = read (Param::preCompAttack);
        const auto ratio = read (Param::preCompRatio);
        const auto threshold = read (Param::preCompThreshold);
        preComp.setParameters (threshold, ratio, attack, release, makeup);
    }

    // pull: overdrive
    overdrive.setEnabled (on (Param::odEnabled));
    {
        const auto level = read (Param::odLevel);
        const auto tone = read (Param::odTone);
        const auto drive = read (Param::odDrive);
        overdrive.setParameters (drive, tone, level);
    }

    // pull: postEq
    postEq.setEnabled (on (Param::postEqEnabled));
    postEq.setShelfDb (read (Param::postEqShelf));
    postEq.setAttackDb (read (Param::postEqAttack));
    postEq.setLowMidDb (read (Param::postEqLowMid));
    postEq.setHighPassHz (read (Param::postEqHighPass));

    // pull: postComp
    postComp.setEnabled (on (Param::postCompEnabled));
    {
        const auto makeup = read (Param::postCompMakeup);
        const auto release = read (Param::postCompRelease);
        const auto attack = read (Param::postCompAttack);
        const auto ratio = read (Param::postCompRatio);
        const auto threshold = read (Param::postCompThreshold);
        postComp.setParameters (threshold, ratio, attack, release, makeup);
    }

    // pull: slapback
    slapback.setEnabled (on (Param::slapbackEnabled));
    slapback.setFeedback (read (Param::slapbackFeedback));
    slapback.setMix (read (Param::slapbackMix));
    slapback.setTimeMs (read (Param::slapbackTimeMs));

    // pull: microphones

    // pull: cabinet level

    if (const auto db = juce::jlimit (-24.0f, 24.0f, read (Param::globalOutputGainDb)); changed (outputGain.getGainDecibels(), db))
        outputGain.setGainDecibels (db);

    // pull: microphone choices, positions, levels

    // pull: cabinet model

    // pull: tone match
    toneMatch.setAmount (juce::jlimit (0.0f, 1.0f, read (Param::toneMatchAmount) / 100.0f));

    // pull: top roll

    // pull: rooms
}
