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
    ampModel.setEnabled (on (Param::variacEnabled));

    // pull: phaser

    // pull: flanger

    // pull: six-band EQ

    // pull: echo

    // pull: amplifier
    {
        // Truncation toward zero; a value that is not a number, or far out of any range, gives -1.
        const auto truncateToInt = [] (float value) { return std::abs (value) < 1.0e6f ? (int) value : -1; };
        const float sag = read (Param::ampSag);
        ampModel.setFat (on (Param::ampFat));
        const int bright = truncateToInt (read (Param::ampBrightCap));
        const bool midBoost = on (Param::ampBassBoost);
        const float master = read (Param::ampMaster);
        const float presence = read (Param::ampPresence);
        const float treble = read (Param::ampTreble);
        const float mid = read (Param::ampMid);
        const float bass = read (Param::ampBass);
        const float supplyPercent = read (Param::ampVoltagePercent);
        const float driveDb = read (Param::ampDriveDb);
        ampModel.setParameters (driveDb, supplyPercent, bass, mid, treble, presence, master, sag, midBoost, bright);

        ampModel.setVolumes (juce::jlimit (0.0f, 36.0f, read (Param::ampDriveDb)),
                             juce::jlimit (0.0f, 1.0f, read (Param::ampMaster)));
        ampModel.updateVolumeGains();
        ampModel.updateBrightCap();

        const int jack = truncateToInt (read (Param::ampInput));
        ampModel.setInputJack (jack >= 0 && jack <= 3 ? jack : 1);
        ampModel.setPowerMaster (read (Param::ampPowerMaster));
        ampModel.setChannelBridge (on (Param::ampChannelBridge));
    }

    // pull: preComp

    // pull: overdrive

    // pull: postEq

    // pull: postComp

    // pull: slapback

    // pull: microphones

    // pull: cabinet level

    if (const auto db = juce::jlimit (-24.0f, 24.0f, read (Param::globalOutputGainDb)); changed (outputGain.getGainDecibels(), db))
        outputGain.setGainDecibels (db);

    // pull: microphone choices, positions, levels

    // pull: cabinet model

    // pull: tone match

    // pull: top roll

    // pull: rooms
}
