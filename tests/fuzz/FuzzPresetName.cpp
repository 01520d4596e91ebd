// Any name typed into the save dialog. A name that sanitises to nothing saves nothing; any other is saved
// directly inside the presets folder, listed under the trimmed name, loads with that name, and deletes,
// leaving nothing behind anywhere under HOME.
//
// Input: the first byte picks how the rest is read: even, as UTF-8 (invalid UTF-8 is skipped); odd, as
// UTF-16 little-endian code units, lone surrogates kept, as a string can hold them.
#include "FuzzSupport.h"

#include "processor/Tamborn64AudioProcessor.h"
#include "processor/UserPresets.h"
#include "processor/Utf8.h"

using fuzzsupport::check;

namespace
{
bool nameFromInput (const uint8_t* data, size_t size, juce::String& name)
{
    if (size == 0)
        return false;
    tamborn64::utf8::CodePoints codePoints;
    if ((data[0] & 1) == 0)
    {
        if (! tamborn64::utf8::decode (reinterpret_cast<const char*> (data + 1), size - 1, codePoints))
            return false;
    }
    else
    {
        for (size_t i = 1; i + 1 < size; i += 2)
        {
            auto unit = (juce::juce_wchar) (data[i] | (data[i + 1] << 8));
            if (unit >= 0xd800 && unit <= 0xdbff && i + 3 < size)
            {
                const auto low = (juce::juce_wchar) (data[i + 2] | (data[i + 3] << 8));
                if (low >= 0xdc00 && low <= 0xdfff)
                {
                    unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                    i += 2;
                }
            }
            codePoints.push_back (unit);
        }
    }
    for (auto c : codePoints)
        if (c == 0)
            return false;
    name = tamborn64::utf8::toString (codePoints.data(), codePoints.size());
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto home = fuzzsupport::initialise();
    static auto& processor = *new Tamborn64AudioProcessor();
    static const auto state = []
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }();

    juce::String name;
    if (! nameFromInput (data, size, name))
        return 0;
    const auto trimmed = name.trim();
    const auto folder = tamborn64::getUserPresetsFolder();
    const auto file = tamborn64::saveUserPreset (name, state);
    if (tamborn64::sanitisePresetName (name).isEmpty())
    {
        check (file == juce::File(), "a name that sanitises to nothing was saved");
        check (! tamborn64::userPresetExists (name), "a name that sanitises to nothing exists");
    }
    else
    {
        check (file != juce::File() && file.existsAsFile(), "the save failed");
        check (file.getParentDirectory() == folder, "the file is not directly in the presets folder");
        check (tamborn64::userPresetExists (name), "the saved preset does not exist by its name");

        const auto listed = tamborn64::listUserPresets();
        check (listed.size() == 1 && listed[0].file == file, "the saved preset is not listed");
        check (listed[0].name == trimmed, "the saved preset is listed under another name");

        juce::MemoryBlock block;
        check (tamborn64::loadPresetFileData (file, block), "the saved preset does not load");
        processor.setStateInformation (block.getData(), (int) block.getSize());
        check (processor.parameters.state.getProperty ("presetName").toString() == trimmed, "the loaded preset has another name");

        check (tamborn64::deleteUserPreset (file) && ! file.exists(), "the saved preset cannot be deleted");
    }

    // Nothing is left anywhere under HOME but the folders a save creates.
    for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFilesAndDirectories))
        check (entry.isDirectory() && (entry.getFile() == folder || folder.isAChildOf (entry.getFile())),
               "a save left something behind");
    return 0;
}
