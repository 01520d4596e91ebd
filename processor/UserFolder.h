#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// The only platform-dependent code of the product: where per-user files live and how they are read and
// replaced without ever blocking on a special file or leaving a half-written file under its final name.
namespace tamborn64
{
// The per-user "Tamborn 64" folder: the roaming application-data folder on Windows, JUCE's user
// application-data folder (~/.config) elsewhere. Looking it up creates nothing. Both deliverables share it.
juce::File getUserDataFolder();

// The standalone application's settings file, "Tamborn 64.settings", in that same folder.
juce::PropertiesFile::Options standaloneSettingsOptions();

// Where the framework's own standalone shell kept that file (on Linux ~/.config, beside the folder; on
// Windows the same place). Read once, so that an existing audio set-up and last state are not lost.
juce::File previousStandaloneSettingsFile();

// The framework reads the standalone's settings file with its own XML parser, which hostile text can crash
// or hang. Before it does, a file there that is not settings the framework could have written (a regular
// file of strict XML under a "PROPERTIES" root, within the state reader's bounds) is renamed aside to
// "<name>.unreadable": the program then starts with default settings, and the bytes are kept. True when the
// file was set aside.
bool setAsideUnreadableSettingsFile (const juce::File& settingsFile);

// True only for a plain file (a symbolic link counts when it points at one): never a folder, FIFO,
// socket or device.
bool isRegularFile (const juce::File& file);

// Reads a whole regular file of at most maxBytes. A missing, special, empty, unreadable or oversized file
// gives false and leaves dest empty; a FIFO or device is never opened for blocking reads.
bool readRegularFile (const juce::File& file, juce::MemoryBlock& dest, size_t maxBytes);

// Writes data to a temporary file of its own (a new, unique, hidden name in the target's folder, so that
// saves running at once never share one), flushes it to disk, checks its size, then renames it over target
// in one step. Any failure leaves an existing target untouched, removes the temporary file it wrote, and
// gives false.
bool replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes);

// The entries directly in a folder whose names end with the suffix, ignoring case (of any kind: readers
// check what they open). A name that is not strict UTF-8 is skipped unread: the framework's conversion of
// such a name overruns its buffer.
std::vector<juce::File> findFilesEndingWith (const juce::File& folder, const juce::String& suffix);
} // namespace tamborn64
