#pragma once

#include <juce_core/juce_core.h>

// The editor's scale, kept in "ui-preferences.txt" in the per-user "Tamborn 64" folder and shared by both
// deliverables. Message thread only.
namespace tamborn64::prefs::UiPreferences
{
enum UiScale : int
{
    percent75 = 0,
    percent85 = 1,
    percent100 = 2, // the fallback wherever a value cannot be read
    percent125 = 3
};

juce::File getSettingsFolder();
juce::File getPreferencesFile();

// 100 % when the file is missing, unreadable, not a regular file or malformed.
UiScale loadUiScale();

// True when the file now holds the scale; a failed save leaves the previous file as it was.
bool saveUiScale (UiScale scale);

int percentFromUiScale (UiScale scale);
UiScale uiScaleFromPercent (int percent);
const juce::StringArray& uiScaleChoiceLabels();

// The reader's rules on a file's text, apart from the file itself.
UiScale uiScaleFromText (const juce::String& text);
} // namespace tamborn64::prefs::UiPreferences
