/*
 * Turns a typed name and a state block into a preset file, and reads such files back. A save
 * cleans the name, derives the path, parses the block, stamps the typed name on the tree and
 * serialises it again before anything on disk changes. The reading functions share one size limit
 * and one parser, so loading, listing and the conflict check agree on what a preset is. Nothing is
 * cached: the folder and files are read afresh on every query.
 */
#include "processor/UserPresets.h"

#include "processor/StateIo.h"
#include "processor/UserFolder.h"

#include <algorithm>
#include <cstring>

namespace tamborn64
{
namespace
{
// Built on first use, so the identifier's pooled string is not created during static
// initialisation.
const juce::Identifier& presetNameId()
{
    static const juce::Identifier id ("presetName");
    return id;
}

// 120 code points of two UTF-8 bytes each fill the 240-byte limit below exactly; only wider
// characters reach the byte cut.
constexpr int maximumNameCodePoints = 120;
// 255-byte file-name limit less ".tb64preset" and the ".tmp" of a save in progress.
constexpr size_t maximumNameBytes = 255 - 11 - 4;

// Cutting a name at a limit can leave a space at its new end, so both cuts in sanitisePresetName
// pass through here.
juce::String removeTrailing (juce::String s)
{
    while (s.isNotEmpty() && juce::CharacterFunctions::isWhitespace (s.getLastCharacter()))
        s = s.dropLastCharacters (1);
    return s;
}

// Windows opens a device, not a file, for these base names whatever the extension.
bool isReservedDeviceName (const juce::String& name)
{
    // Only the part before the first dot counts: "con.backup" gives "CON", and "NUL .x" gives
    // "NUL" once its trailing space is trimmed.
    const auto base = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    static const juce::StringArray devices { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$" };
    if (devices.contains (base))
        return true;
    // Exactly four characters ending in a digit: "COM1" and "LPT0" match, "COM10" does not.
    return base.length() == 4 && (base.startsWith ("COM") || base.startsWith ("LPT"))
        && base.getLastCharacter() >= '0' && base.getLastCharacter() <= '9';
}

// The file a sanitised name is saved under, directly in the presets folder. Joined by hand: getChildFile
// reads a leading '~' as the home folder; the result is checked to lie in the folder all the same.
juce::File presetFileFor (const juce::String& sanitisedName)
{
    // An empty File is the refusal that saveUserPreset and userPresetExists test for, so an empty
    // name never becomes a file holding only the extension.
    const auto folder = getUserPresetsFolder();
    const auto fileName = sanitisedName + presetFileExtension();
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
    if (sanitisedName.isEmpty() || file.getParentDirectory() != folder || file.getFileName() != fileName)
        return {};
    return file;
}
} // namespace

juce::File getUserPresetsFolder()
{
    return getUserDataFolder().getChildFile ("Presets");
}

juce::String presetFileExtension()
{
    return ".tb64preset";
}

juce::String sanitisePresetName (const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return {};

    juce::String s;
    s.preallocateBytes (trimmed.getNumBytesAsUTF8());
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
    {
        auto c = *p;
        switch (c)
        {
            case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
                c = '_';
                break;
            case '\t': case '\r': case '\n':
                c = ' ';
                break;
            default:
                // A lone surrogate (which a string can hold) is no character a file name can carry.
                if (c < 0x20 || (c >= 0xd800 && c <= 0xdfff))
                    c = '_';
                break;
        }
        s += juce::String::charToString (c);
    }

    // One pass turns four spaces into two, so it repeats until no pair is left.
    while (s.contains ("  "))
        s = s.replace ("  ", " ");

    s = removeTrailing (s);
    const auto isDotOrSpace = [] (juce::juce_wchar c) { return c == '.' || c == ' '; };
    // Dots and spaces are stripped as one set, so ". .Lead" becomes "Lead". A name of dots alone
    // meets in the middle and comes out empty.
    int first = 0, last = s.length();
    while (first < last && isDotOrSpace (s[first]))
        ++first;
    while (last > first && isDotOrSpace (s[last - 1]))
        --last;
    s = s.substring (first, last);

    // Prefixed before the length limits are applied, so the underscore counts towards them:
    // "com1.old" becomes "_com1.old".
    if (s.isNotEmpty() && isReservedDeviceName (s))
        s = "_" + s;

    if (s.length() > maximumNameCodePoints)
        s = removeTrailing (s.substring (0, maximumNameCodePoints));

    // A name of wide characters can be 120 code points yet too many bytes for the file system.
    if (s.getNumBytesAsUTF8() > maximumNameBytes)
    {
        // Whole characters are dropped, so no UTF-8 sequence is split: 120 characters of three
        // bytes (360 bytes) are cut to 80 (240 bytes).
        while (s.getNumBytesAsUTF8() > maximumNameBytes)
            s = s.dropLastCharacters (1);
        s = removeTrailing (s);
    }
    return s;
}

juce::File saveUserPreset (const juce::String& name, const juce::MemoryBlock& stateBlock,
                           OtherPresetInFile whenOtherPreset, juce::String* otherPresetName)
{
    // Cleared before the first return, so a name left from an earlier call cannot be taken for a
    // conflict.
    if (otherPresetName != nullptr)
        otherPresetName->clear();
    const auto trimmed = name.trim();
    if (trimmed.isEmpty() || stateBlock.isEmpty())
        return {};

    const auto sanitised = sanitisePresetName (trimmed);
    const auto target = presetFileFor (sanitised);
    if (target == juce::File())
        return {};

    // The length is passed as an int; clamping first keeps a huge size from turning negative in
    // the cast.
    auto tree = stateTreeFromBlock (stateBlock.getData(), (int) std::min (stateBlock.getSize(), (size_t) 0x7fffffff));
    if (! tree.isValid())
        return {};
    // The typed name is stored, not the sanitised one: "Clean/Bright" lives in
    // "Clean_Bright.tb64preset" but is still shown with its slash.
    tree.setProperty (presetNameId(), trimmed, nullptr);

    juce::MemoryBlock fileData;
    // A preset the loader would refuse is not written at all.
    if (! stateTreeToBlock (tree, fileData) || fileData.getSize() > maximumPresetFileBytes)
        return {};

    if (whenOtherPreset == OtherPresetInFile::keep)
    {
        // Empty means no file or no valid preset, and neither holds back the save. The comparison
        // is case-sensitive, so a file holding "clean" counts as another preset when "Clean" is
        // saved.
        const auto existing = getPresetDisplayName (target);
        if (existing.isNotEmpty() && existing != trimmed)
        {
            if (otherPresetName != nullptr)
                *otherPresetName = existing;
            return {};
        }
    }

    // Created only after every check has passed, so a refused save leaves no new folder behind.
    const auto folder = getUserPresetsFolder();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return {};
    if (! replaceFileAtomically (target, fileData.getData(), fileData.getSize()))
        return {};
    return target;
}

bool loadPresetFileData (const juce::File& file, juce::MemoryBlock& dest)
{
    if (! readRegularFile (file, dest, maximumPresetFileBytes))
        return false;
    // The parsed tree is only a test; the caller receives the file's own bytes. The read limit of
    // 1 MiB keeps the size within an int.
    if (! stateTreeFromBlock (dest.getData(), (int) dest.getSize()).isValid())
    {
        dest.reset();
        return false;
    }
    return true;
}

// An unreadable file and one with invalid content both give an invalid tree, so callers cannot
// tell them apart.
juce::ValueTree loadStateTreeFromFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! readRegularFile (file, data, maximumPresetFileBytes))
        return {};
    return stateTreeFromBlock (data.getData(), (int) data.getSize());
}

bool isValidPresetFile (const juce::File& file)
{
    return loadStateTreeFromFile (file).isValid();
}

juce::String getPresetDisplayName (const juce::File& file)
{
    const auto tree = loadStateTreeFromFile (file);
    if (! tree.isValid())
        return {};
    // A missing property reads as an empty string, so a preset without a stored name is shown
    // under its file name.
    const auto stored = tree.getProperty (presetNameId()).toString().trim();
    if (stored.isNotEmpty())
        return stored;
    return file.getFileNameWithoutExtension();
}

std::vector<UserPresetEntry> listUserPresets()
{
    std::vector<UserPresetEntry> entries;
    const auto folder = getUserPresetsFolder();
    if (! folder.isDirectory())
        return entries;

    // "X.TB64PRESET" is a preset too.
    for (const auto& file : findFilesEndingWith (folder, presetFileExtension()))
    {
        // This also validates the file: an empty name marks content that is no preset, and the
        // entry is left out.
        const auto displayName = getPresetDisplayName (file);
        if (displayName.isNotEmpty())
            entries.push_back ({ displayName, file });
    }

    std::sort (entries.begin(), entries.end(), comparePresetEntries);
    return entries;
}

bool comparePresetEntries (const UserPresetEntry& a, const UserPresetEntry& b)
{
    // Case is ignored first, then raw bytes break the tie, so "Bass" sorts before "bass" in every
    // listing. Identical names give false both ways, as std::sort requires.
    if (const auto c = a.name.compareIgnoreCase (b.name); c != 0)
        return c < 0;
    return std::strcmp (a.name.toRawUTF8(), b.name.toRawUTF8()) < 0;
}

bool deleteUserPreset (const juce::File& file)
{
    if (! file.getFileName().endsWithIgnoreCase (presetFileExtension()))
        return false;
    // Compared as the system compares paths: on Linux "presets" is another folder than "Presets".
    if (file.getParentDirectory() != getUserPresetsFolder())
        return false;
    // JUCE's deleteFile also reports success when nothing was there, so a missing file is turned
    // away first.
    if (! file.existsAsFile())
        return false;
    return file.deleteFile();
}

// Looks only for the file, not its content, so a differently typed name that sanitises to the same
// file also gives true.
bool userPresetExists (const juce::String& name)
{
    const auto file = presetFileFor (sanitisePresetName (name));
    return file != juce::File() && file.existsAsFile();
}
} // namespace tamborn64
