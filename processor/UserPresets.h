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

// Names that differ only in characters the sanitiser replaces ("Clean/Bright", "Clean:Bright") share one
// file. What a save does when that file holds a valid preset whose display name is not the trimmed name:
enum class OtherPresetInFile
{
    keep,   // nothing is written, and the save reports the other preset's name
    replace // the other preset is replaced (once the user has agreed to it)
};

// Writes the state block under the sanitised name, with "presetName" set to the trimmed name, directly in
// the presets folder (whatever the name holds). The old file is replaced only once the new one is complete.
// An empty File when nothing was written: on any failure, and when the file holds another preset and
// whenOtherPreset is keep; otherPresetName (when given) then receives that preset's display name, so that
// the caller can ask and save again with replace. It is left empty in every other case.
juce::File saveUserPreset (const juce::String& name, const juce::MemoryBlock& stateBlock,
                           OtherPresetInFile whenOtherPreset = OtherPresetInFile::keep,
                           juce::String* otherPresetName = nullptr);

// The state block held by a preset file (a regular file of at most maximumPresetFileBytes whose content is
// a "Tamborn64State" block); false and dest empty otherwise. This is what a preset load hands to
// setStateInformation.
bool loadPresetFileData (const juce::File& file, juce::MemoryBlock& dest);

juce::ValueTree loadStateTreeFromFile (const juce::File& file);
bool isValidPresetFile (const juce::File& file);
juce::String getPresetDisplayName (const juce::File& file);
std::vector<UserPresetEntry> listUserPresets();
bool comparePresetEntries (const UserPresetEntry& a, const UserPresetEntry& b);

// Deletes only a ".tb64preset" file directly inside the presets folder (paths compared as the system
// compares them: case-sensitive on Linux, not on Windows).
bool deleteUserPreset (const juce::File& file);
bool userPresetExists (const juce::String& name);
} // namespace tamborn64
