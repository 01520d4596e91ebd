/*
 * Sets up the vocabulary that the processor and the state code share for talking about parameters.
 * An enum value serves as an array index, a table row ties that value to its string ID, range and
 * default, and createParameterLayout supplies what the processor's parameter tree is built from.
 * Real-time code can therefore look values up by enum, while saved states and host calls go by
 * string.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Every host-visible parameter, in creation order. The order is the host's index order and the order
// of the saved state's children; the enum names are the string IDs.
enum class Param : int
{
    // Values count up from zero, so a new entry placed before an existing one shifts the index of
    // everything after it.
    phaserEnabled, flangerEnabled, eqEnabled, echoEnabled, variacEnabled,
    phaserAmount, flangerManualMs, flangerRateHz, flangerDepth, flangerFeedback, flangerMix,
    eq100Hz, eq250Hz, eq630Hz, eq1600Hz, eq4000Hz, eq8000Hz,
    echoTimeMs, echoFeedback, echoMix, echoWowFlutter,
    ampDriveDb, ampVoltagePercent, ampBass, ampMid, ampTreble, ampPresence, ampMaster, ampSag,
    ampFat, ampBassBoost, ampBrightCap, ampInput,
    cabinetLevelDb, cabinetModelIndex, cabinetMic1Choice, cabinetMic2Choice, cabinetMic1Pos, cabinetMic2Pos,
    cabinetMic1LevelDb, cabinetMic2LevelDb, cabinetRoomChoice, cabinetRoomLevelDb, cabinetReverbPreDelay,
    cabinetReverbDecayTime, cabinetReverbDampingHigh, cabinetReverbDampingLow, cabinetReverbDiffusion,
    cabinetReverbHighPass, cabinetReverbLowPass,
    tunerEnabled, tunerMuteWhileActive, globalInputGainDb, globalOutputGainDb,
    noiseGateEnabled, noiseGateThresholdDb, inputSource,
    ampPowerMaster, ampChannelBridge,
    preCompEnabled, preCompThreshold, preCompRatio, preCompAttack, preCompRelease, preCompMakeup,
    odEnabled, odDrive, odTone, odLevel,
    postEqEnabled, postEqHighPass, postEqLowMid, postEqAttack, postEqShelf,
    postCompEnabled, postCompThreshold, postCompRatio, postCompAttack, postCompRelease, postCompMakeup,
    slapbackEnabled, slapbackTimeMs, slapbackMix, slapbackFeedback,
    cabinetMic2Enabled, cabinetMic1Pan, cabinetMic2Pan, cabinetMicStereo, cabinetTopRollHz, cabinetMic1Enabled,
    toneMatchAmount,
    count
};

// The sentinel is not a parameter; being last, its value equals the number of entries and sizes
// the arrays indexed by Param.
constexpr int numParameters = (int) Param::count;

enum class ParameterKind { boolean, floating, choice };

struct ParameterSpec
{
    Param param;
    const char* id;
    ParameterKind kind;
    const char* name;
    // Limits and defaults are in plain units, not the host's 0..1 scale.
    float minimum, maximum, defaultValue, interval; // bool: default 0/1; choice: default index
};

const std::array<ParameterSpec, numParameters>& parameterTable();
const ParameterSpec& parameterSpec (Param p) noexcept;
inline const char* parameterId (Param p) noexcept { return parameterSpec (p).id; }

const juce::StringArray& ampInputChoices();
const juce::StringArray& inputSourceChoices();

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
