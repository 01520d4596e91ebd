#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/Parameters.h"

#include <array>

namespace tamborn64
{
// Identifiers of the state tree, made once and shared.
const juce::Identifier& stateTypeId();          // "Tamborn64State"
const juce::Identifier& currentProgramId();     // "currentProgram"
const juce::Identifier& cabinetIrPathId();      // "cabinetIRPath"

// Parameters that older states lack; missing ones are added at their defaults, in this order.
constexpr std::array<Param, 4> globalParameterIds {
    Param::globalInputGainDb, Param::globalOutputGainDb, Param::noiseGateEnabled, Param::noiseGateThresholdDb
};
constexpr std::array<Param, 34> studioParameterIds {
    Param::ampPowerMaster, Param::ampChannelBridge,
    Param::preCompEnabled, Param::preCompThreshold, Param::preCompRatio, Param::preCompAttack, Param::preCompRelease,
    Param::preCompMakeup,
    Param::odEnabled, Param::odDrive, Param::odTone, Param::odLevel,
    Param::postEqEnabled, Param::postEqHighPass, Param::postEqLowMid, Param::postEqAttack, Param::postEqShelf,
    Param::postCompEnabled, Param::postCompThreshold, Param::postCompRatio, Param::postCompAttack,
    Param::postCompRelease, Param::postCompMakeup,
    Param::slapbackEnabled, Param::slapbackTimeMs, Param::slapbackMix, Param::slapbackFeedback,
    Param::cabinetMic2Enabled, Param::cabinetMic1Pan, Param::cabinetMic2Pan, Param::cabinetMicStereo,
    Param::cabinetTopRollHz, Param::cabinetMic1Enabled, Param::toneMatchAmount
};

// A state block (magic, length, one-line XML, NUL) decoded into a "Tamborn64State" tree by the strict reader
// of StateXml.h; an invalid tree for anything else (too short, wrong magic, text it refuses, another root type).
juce::ValueTree stateTreeFromBlock (const void* data, int sizeInBytes);

// The tree written as a state block. False (and dest empty) when the tree gives no XML.
bool stateTreeToBlock (const juce::ValueTree& tree, juce::MemoryBlock& dest);

// True when some child has an "id" property equal to parameterId (any child type, case-sensitive).
bool findParamChildById (const juce::ValueTree& tree, const juce::String& parameterId);

// The parameter's default as a plain value, snapped to its range.
double defaultPlainValue (const juce::RangedAudioParameter& parameter);

// Completes a tree written before some parameters existed: "inputSource" comes back as "Stereo" (what
// those versions played), the global and studio parameters at their defaults.
void migrateStateTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);

// Makes every parameter child's value safe for the framework to read as a number: an exponent too long for
// its int reader is cut to one that reads the same, and a NaN or infinite value, which would be passed
// straight into the signal chain, becomes the parameter's default.
void replaceUnreadableValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);

// A property read as an int as the framework reads it, without its overflow on hostile text.
int intFromStateProperty (const juce::var& value);
} // namespace tamborn64
