/*
 * Carries the current parameter values into the processing units before a block is heard.
 * processBlock calls it once per host block, ahead of the chunk loop, so the chunks of a long
 * block share one set of settings. Some values are clamped, truncated or rescaled here, while
 * others go to their unit exactly as read. Microphone and room settings reach their units through
 * the cabinet object, which owns the access to both.
 */
#include "processor/Tamborn64AudioProcessor.h"

#include "dsp/core/AudioMath.h"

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

    // The value is clamped before the comparison, so a parameter that moves from 30 to 40 dB
    // counts as 24 both times and does not look like a change.
    if (const auto db = juce::jlimit (-24.0f, 24.0f, read (Param::globalInputGainDb)); changed (inputGain.getGainDecibels(), db))
        inputGain.setGainDecibels (db);

    // pull: noise gate
    noiseGate.setEnabled (on (Param::noiseGateEnabled));
    // The gate compares the clamped value with its stored one, so an unchanged threshold costs no
    // decibel conversion.
    noiseGate.setThresholdDb (juce::jlimit (-80.0f, -20.0f, read (Param::noiseGateThresholdDb)));

    // pull: pedal switches and amp enable
    phaser.setEnabled (on (Param::phaserEnabled));
    flanger.setEnabled (on (Param::flangerEnabled));
    sixBandEq.setEnabled (on (Param::eqEnabled));
    echo.setEnabled (on (Param::echoEnabled));
    // This one switch enables or disables the amplifier model itself, not just its supply setting.
    ampModel.setEnabled (on (Param::variacEnabled));

    // pull: phaser
    phaser.setAmount (juce::jlimit (0.0f, 1.0f, read (Param::phaserAmount)));

    // pull: flanger
    {
        const auto manualMs = juce::jlimit (0.2f, 12.8f, read (Param::flangerManualMs));
        // The mix knob acts as a switch: any wet setting is an even blend.
        const auto mix = read (Param::flangerMix) > 0.0f ? 0.5f : 0.0f;
        // Limited to 0.9 in either direction, short of the unity gain at which a feedback loop
        // stops decaying.
        const auto feedback = juce::jlimit (-0.9f, 0.9f, read (Param::flangerFeedback));
        const auto depth = juce::jlimit (0.0f, 1.0f, read (Param::flangerDepth));
        const auto rate = juce::jlimit (0.1f, 10.0f, read (Param::flangerRateHz));
        flanger.setParameters (rate, depth, feedback, mix, manualMs);
    }

    // pull: six-band EQ
    {
        // The position in this list is the band index that setGains receives, so the order here
        // has to match the bands of the equaliser.
        constexpr std::array<Param, tamborn64::SixBandEq::numBands> bands {
            Param::eq100Hz, Param::eq250Hz, Param::eq630Hz, Param::eq1600Hz, Param::eq4000Hz, Param::eq8000Hz
        };
        std::array<float, tamborn64::SixBandEq::numBands> gains {};
        for (size_t b = 0; b < bands.size(); ++b)
        {
            const auto db = read (bands[b]);
            // jlimit lets a NaN through because its comparisons all fail, hence the separate test.
            // An infinite value also becomes a flat 0 dB here rather than the 12 dB limit.
            gains[b] = std::isfinite (db) ? juce::jlimit (-12.0f, 12.0f, db) : 0.0f;
        }
        sixBandEq.setGains (gains); // recomputes coefficients only when a band changed
    }

    // pull: echo
    {
        const auto mix = read (Param::echoMix);
        const auto sustain = read (Param::echoFeedback);
        const auto timeMs = read (Param::echoTimeMs);
        echo.setParameters (timeMs, sustain, mix); // clamps to 60..700 ms, sustain x 1.4, mix 0..1
        (void) read (Param::echoWowFlutter); // retired: kept in the state, no effect on the sound
    }

    // pull: amplifier
    {
        // Truncation toward zero; a value that is not a number, or far out of any range, gives -1.
        const auto truncateToInt = [] (float value) { return std::abs (value) < 1.0e6f ? (int) value : -1; };
        const float sag = read (Param::ampSag);
        ampModel.setFat (on (Param::ampFat));
        // Truncated, so 1.9 selects 1; an unusable value reaches the amplifier as -1.
        const int bright = truncateToInt (read (Param::ampBrightCap));
        const bool midBoost = on (Param::ampBassBoost);
        const float master = read (Param::ampMaster);
        const float presence = read (Param::ampPresence);
        const float treble = read (Param::ampTreble);
        const float mid = read (Param::ampMid);
        const float bass = read (Param::ampBass);
        const float supplyPercent = read (Param::ampVoltagePercent);
        const float driveDb = read (Param::ampDriveDb);
        // These values go in as read, without a clamp. The arguments follow a different order from
        // the reads above, and ampBassBoost arrives as the mid boost flag.
        ampModel.setParameters (driveDb, supplyPercent, bass, mid, treble, presence, master, sag, midBoost, bright);

        // Drive and master are passed a second time, now clamped: a drive of 40 dB went into
        // setParameters as 40 but arrives here as 36.
        ampModel.setVolumes (juce::jlimit (0.0f, 36.0f, read (Param::ampDriveDb)),
                             juce::jlimit (0.0f, 1.0f, read (Param::ampMaster)));
        ampModel.updateVolumeGains();
        ampModel.updateBrightCap();

        const int jack = truncateToInt (read (Param::ampInput));
        // Jacks 0 to 3 are accepted and anything else selects jack 1. For example 3.9 truncates to
        // 3, while 4.0 and the -1 of an unreadable value both end up as 1.
        ampModel.setInputJack (jack >= 0 && jack <= 3 ? jack : 1);
        ampModel.setPowerMaster (read (Param::ampPowerMaster));
        ampModel.setChannelBridge (on (Param::ampChannelBridge));
    }

    // pull: preComp
    preComp.setEnabled (on (Param::preCompEnabled));
    {
        // Read in the reverse of the argument order; the named locals put each value back in its
        // place in the call.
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
    // Passed on unclamped, one setter per value.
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
    {
        auto& mics = cabinet.getMicMixer();
        const auto mic1On = on (Param::cabinetMic1Enabled);
        const auto stereo = on (Param::cabinetMicStereo);
        const auto pan2 = read (Param::cabinetMic2Pan);
        const auto pan1 = read (Param::cabinetMic1Pan);
        const auto mic2On = on (Param::cabinetMic2Enabled);
        mics.setMicEnabled (mic1On, mic2On);
        mics.setStereoOutput (stereo);
        // The mixer counts microphones from 0, so parameter set 1 is index 0 and set 2 is index 1.
        mics.setPan (0, pan1);
        mics.setPan (1, pan2);
    }

    // pull: cabinet level
    cabinet.setLevelDb (juce::jlimit (-18.0f, 18.0f, read (Param::cabinetLevelDb)));

    // As with the input gain, the setter is skipped when the clamped value matches the stored one.
    if (const auto db = juce::jlimit (-24.0f, 24.0f, read (Param::globalOutputGainDb)); changed (outputGain.getGainDecibels(), db))
        outputGain.setGainDecibels (db);

    // pull: microphone choices, positions, levels
    {
        // Truncated toward zero, then clamped; NaN reads as the first choice.
        const auto choiceOf = [] (float raw) noexcept { return std::isfinite (raw) ? juce::jlimit (0, 2, (int) juce::jlimit (-8.0f, 8.0f, raw)) : 0; };
        auto& mics = cabinet.getMicMixer();
        const auto choice2 = choiceOf (read (Param::cabinetMic2Choice));
        const auto choice1 = choiceOf (read (Param::cabinetMic1Choice));
        // Halving maps a position of 0 to 2 onto 0 to 1, so position 1 lands at 0.5, midway.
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
        // Unlike the microphone choices, the index is not narrowed to a list here: the mixer can
        // receive any whole number from -8 to 8.
        cabinet.getMicMixer().setCabinetModel (std::isfinite (raw) ? (int) juce::jlimit (-8.0f, 8.0f, raw) : 0);
    }

    // pull: tone match
    toneMatch.setAmount (juce::jlimit (0.0f, 1.0f, read (Param::toneMatchAmount) / 100.0f));

    // pull: top roll
    if (const auto raw = read (Param::cabinetTopRollHz), hz = std::isnan (raw) ? 1000.0f : std::max (raw, 1000.0f);
        changed (cabinet.getMicMixer().getTopRollHz(), hz))
        cabinet.getMicMixer().setTopRollHz (hz);

    // pull: rooms
    {
        const auto rawChoice = read (Param::cabinetRoomChoice);
        const int choice = std::isfinite (rawChoice) ? (int) juce::jlimit (-8.0f, 8.0f, rawChoice) : 0;
        // Choices 1 and 2 both run the plate and 3 runs the chamber, so the two rooms are never on
        // together. Any other value, such as 0 or 4, turns both off.
        const bool plateOn = choice == 1 || choice == 2;
        const bool chamberOn = choice == 3;
        const auto unit = [] (float x) { return juce::jlimit (0.0f, 1.0f, x); };

        // The rooms take most settings as fractions of a range. Decay covers 0.3 to 6 seconds, so
        // 3.15 seconds becomes 2.85 / 5.7 = 0.5; values outside the range stop at 0 or 1.
        const auto decay = unit ((read (Param::cabinetReverbDecayTime) - 0.3f) / 5.7f);
        auto levelDb = read (Param::cabinetRoomLevelDb);
        auto preDelay = unit (read (Param::cabinetReverbPreDelay) / 200.0f);
        auto lowPass = unit ((read (Param::cabinetReverbLowPass) - 2000.0f) / 10000.0f);
        auto highPass = unit ((read (Param::cabinetReverbHighPass) - 20.0f) / 1180.0f);
        auto diffusion = unit (read (Param::cabinetReverbDiffusion) / 100.0f);
        auto dampingLow = unit ((read (Param::cabinetReverbDampingLow) - 50.0f) / 450.0f);
        // The negative divisor reverses the scale, so a lower frequency means more damping: 18000
        // Hz gives 0, 9350 Hz gives 0.5 and 700 Hz gives 1.
        auto dampingHigh = unit ((read (Param::cabinetReverbDampingHigh) - 18000.0f) / -17300.0f);

        auto& plate = cabinet.getPlateReverb();
        plate.setEnabled (plateOn);
        // Set even while the plate is off, so its values are already current when it is switched
        // on. The level is limited to -40 to 18 dB and handed over as a linear gain.
        plate.setParameters (decay, dampingHigh, dampingLow, diffusion, highPass, lowPass, preDelay,
                             tamborn64::dbToGain (juce::jlimit (-40.0f, 18.0f, levelDb)));

        // The chamber reads its values again.
        levelDb = read (Param::cabinetRoomLevelDb);
        preDelay = unit (read (Param::cabinetReverbPreDelay) / 200.0f);
        lowPass = unit ((read (Param::cabinetReverbLowPass) - 2000.0f) / 10000.0f);
        highPass = unit ((read (Param::cabinetReverbHighPass) - 20.0f) / 1180.0f);
        diffusion = unit (read (Param::cabinetReverbDiffusion) / 100.0f);
        dampingLow = unit ((read (Param::cabinetReverbDampingLow) - 50.0f) / 450.0f);
        dampingHigh = unit ((read (Param::cabinetReverbDampingHigh) - 18000.0f) / -17300.0f);
        // The decay is the value read before the plate was set, not a fresh one. The level stays
        // in decibels and is not clamped here, unlike the plate's.
        cabinet.setChamberParameters (chamberOn, decay, dampingHigh, dampingLow, diffusion, highPass, lowPass, preDelay, levelDb);
    }
}
