#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// User preset files: one state block per file, in "Presets" under the per-user "Tamborn 64" folder, shared
// by both deliverables. Message thread only. Failures are reported by the result alone.
namespace tamborn64
{
struct UserPresetEntry
{
    juce::String name; // display name
    juce::File file;
};

// A preset file larger than this is refused unread: no state of ours comes near it.
constexpr size_t maximumPresetFileBytes = 1u << 20;

juce::File getUserPresetsFolder();
juce::String presetFileExtension();

// A typed name made safe as a file name on every system: reserved characters replaced, control
// characters and runs of spaces tidied, leading and trailing dots and spaces removed, at most 120 code
// points and few enough UTF-8 bytes that the name, the extension and ".tmp" fit a 255-byte file name.
// Possibly empty.
juce::String sanitisePresetName (const juce::String& name);

// Writes the state block under the sanitised name, with "presetName" set to the trimmed name. The old
// preset of that name is replaced only once the new file is complete. An empty File on any failure.
juce::File saveUserPreset (const juce::String& name, const juce::MemoryBlock& stateBlock);

// The state block held by a preset file (a regular file of at most maximumPresetFileBytes whose content is
// a "Tamborn64State" block); false and dest empty otherwise. This is what a preset load hands to
// setStateInformation.
bool loadPresetFileData (const juce::File& file, juce::MemoryBlock& dest);

juce::ValueTree loadStateTreeFromFile (const juce::File& file);
bool isValidPresetFile (const juce::File& file);
juce::String getPresetDisplayName (const juce::File& file);
std::vector<UserPresetEntry> listUserPresets();
bool comparePresetEntries (const UserPresetEntry& a, const UserPresetEntry& b);

// Deletes only a ".tb64preset" file directly inside the presets folder.
bool deleteUserPreset (const juce::File& file);
bool userPresetExists (const juce::String& name);
} // namespace tamborn64
