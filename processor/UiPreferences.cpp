#include "processor/UiPreferences.h"

#include "processor/UserFolder.h"
#include "processor/Utf8.h"

#include <algorithm>

namespace tamborn64::prefs::UiPreferences
{
namespace
{
constexpr const char* key = "uiScalePercent";
constexpr size_t maximumFileBytes = 64 * 1024; // one short line is expected; anything larger is not ours

// The file's bytes read as any text file (the framework's rules, without its reading one byte past a file
// that holds only a byte-order mark): UTF-16 after its byte-order mark; UTF-8, with or without one; and
// anything else as Windows-1252, one character per byte. The text ends at a NUL character.
juce::String textFromFileBytes (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    utf8::CodePoints text;
    const bool utf16 = numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
    if (utf16)
    {
        const bool bigEndian = bytes[0] == 0xfe;
        const auto unitAt = [&] (size_t i) -> juce::uint32
        {
            return bigEndian ? (juce::uint32) (bytes[i] << 8 | bytes[i + 1]) : (juce::uint32) (bytes[i + 1] << 8 | bytes[i]);
        };
        for (size_t i = 2; i + 1 < numBytes; i += 2)
        {
            auto c = unitAt (i);
            if (c >= 0xd800 && c <= 0xdbff && i + 3 < numBytes && unitAt (i + 2) >= 0xdc00 && unitAt (i + 2) <= 0xdfff)
            {
                c = 0x10000 + ((c - 0xd800) << 10) + (unitAt (i + 2) - 0xdc00);
                i += 2;
            }
            else if (c >= 0xd800 && c <= 0xdfff)
            {
                c = 0xfffd; // a lone half of a pair
            }
            text.push_back ((juce::juce_wchar) c);
        }
    }
    else
    {
        const size_t start = numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf ? 3 : 0;
        if (! utf8::decode (reinterpret_cast<const char*> (bytes) + start, numBytes - start, text))
        {
            text.clear();
            for (size_t i = start; i < numBytes; ++i)
                text.push_back (juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage (bytes[i]));
        }
    }
    const auto nul = std::find (text.begin(), text.end(), (juce::juce_wchar) 0);
    return utf8::toString (text.data(), (size_t) (nul - text.begin()));
}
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
    return uiScaleFromText (textFromFileBytes (data.getData(), data.getSize()));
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
