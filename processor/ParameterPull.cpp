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

    // pull: microphones
    {
        auto& mics = cabinet.getMicMixer();
        const auto mic1On = on (Param::cabinetMic1Enabled);
        const auto stereo = on (Param::cabinetMicStereo);
        const auto pan2 = read (Param::cabinetMic2Pan);
        const auto pan1 = read (Param::cabinetMic1Pan);
        const auto mic2On = on (Param::cabinetMic2Enabled);
        mics.setMicEnabled (mic1On, mic2On);
        mics.setStereoOutput (stereo);
        mics.setPan (0, pan1);
        mics.setPan (1, pan2);
    }

    // pull: cabinet level
    cabinet.setLevelDb (juce::jlimit (-18.0f, 18.0f, read (Param::cabinetLevelDb)));

    if (const auto db = juce::jlimit (-24.0f, 24.0f, read (Param::globalOutputGainDb)); changed (outputGain.getGainDecibels(), db))
        outputGain.setGainDecibels (db);

    // pull: microphone choices, positions, levels
    {
        // Truncated toward zero, then clamped; NaN reads as the first choice.
        const auto choiceOf = [] (float raw) noexcept { return std::isfinite (raw) ? juce::jlimit (0, 2, (int) juce::jlimit (-8.0f, 8.0f, raw)) : 0; };
        auto& mics = cabinet.getMicMixer();
        const auto choice2 = choiceOf (read (Param::cabinetMic2Choice));
        const auto choice1 = choiceOf (read (Param::cabinetMic1Choice));
        const auto position2 = juce::jlimit (0.0f, 1.0f, read (Param::cabinetMic2Pos) * 0.5f);
        const auto position1 = juce::jlimit (0.0f, 1.0f, read (Param::cabinetMic1Pos) * 0.5f);
        const auto level2 = read (Param::cabinetMic2LevelDb);
        const auto level1 = read (Param::cabinetMic1LevelDb);
        mics.setMicrophones (choice1, choice2, position1, position2);
        mics.setLevelDb (1, level2);
        mics.setLevelDb (0, level1);
    }

    // pull: cabinet model
    {
        const auto raw = read (Param::cabinetModelIndex);
        cabinet.getMicMixer().setCabinetModel (std::isfinite (raw) ? (int) juce::jlimit (-8.0f, 8.0f, raw) : 0);
    }

    // pull: tone match

    // pull: top roll
    if (const auto raw = read (Param::cabinetTopRollHz), hz = std::isnan (raw) ? 1000.0f : std::max (raw, 1000.0f);
        changed (cabinet.getMicMixer().getTopRollHz(), hz))
        cabinet.getMicMixer().setTopRollHz (hz);

    // pull: rooms
}
