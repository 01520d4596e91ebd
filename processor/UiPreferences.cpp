#include "processor/UiPreferences.h"

#include "processor/UserFolder.h"

namespace tamborn64::prefs::UiPreferences
{
namespace
{
constexpr const char* key = "uiScalePercent";
constexpr size_t maximumFileBytes = 64 * 1024; // one short line is expected; anything larger is not ours
} // namespace

juce::File getSettingsFolder()
{
    return getUserDataFolder();
}

juce::File getPreferencesFile()
{
    return getSettingsFolder().getChildFile ("ui-preferences.txt");
}

int percentFromUiScale (UiScale scale)
{
    switch ((int) scale)
    {
        case percent75:  return 75;
        case percent85:  return 85;
        case percent125: return 125;
        default:         return 100;
    }
}

UiScale uiScaleFromPercent (int percent)
{
    switch (percent)
    {
        case 75:  return percent75;
        case 85:  return percent85;
        case 125: return percent125;
        default:  return percent100;
    }
}

const juce::StringArray& uiScaleChoiceLabels()
{
    static const juce::StringArray labels { "75%", "85%", "100%", "125%" };
    return labels;
}

UiScale uiScaleFromText (const juce::String& text)
{
    const auto whole = text.trim();
    if (whole.isEmpty())
        return percent100;

    // Lines end at line feeds; a carriage return before one is trimmed with the rest of the whitespace.
    juce::StringArray lines;
    lines.addTokens (whole, "\n", {});
    for (const auto& rawLine : lines)
    {
        const auto line = rawLine.trim();
        if (! line.startsWith (key))
            continue;

        // Only the first line with the key counts, usable or not.
        const auto equals = line.indexOfChar ('=');
        if (equals < 0)
            return percent100;
        const auto value = line.substring (equals + 1).trim();
        if (value == "75")  return percent75;
        if (value == "85")  return percent85;
        if (value == "125") return percent125;
        return percent100;
    }
    return percent100;
}

UiScale loadUiScale()
{
    juce::MemoryBlock data;
    if (! readRegularFile (getPreferencesFile(), data, maximumFileBytes))
        return percent100;
    // Read as any text file: a byte-order mark (an editor's UTF-8 or UTF-16) is honoured, and bytes that
    // are not UTF-8 are read as Windows-1252 rather than garbled.
    return uiScaleFromText (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
}

bool saveUiScale (UiScale scale)
{
    const auto folder = getSettingsFolder();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    const auto text = juce::String (key) + " = " + juce::String (percentFromUiScale (scale)) + "\r\n";
    return replaceFileAtomically (getPreferencesFile(), text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace tamborn64::prefs::UiPreferences
