// Any bytes as a file dropped into the presets folder beside a real preset. The list is built and every
// listed preset loaded into the processor: the real one is always listed; the dropped file is listed exactly
// when it loads, restores with every parameter in range, and can be deleted; a file that is not listed is
// never loaded.
#include "FuzzSupport.h"

#include "processor/Parameters.h"
#include "processor/Tamborn64AudioProcessor.h"
#include "processor/UserFolder.h"
#include "processor/UserPresets.h"

#include <cmath>

using fuzzsupport::check;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzsupport::initialise();
    static auto& processor = *new Tamborn64AudioProcessor();
    static const auto keeper = [&]
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto file = tamborn64::saveUserPreset ("Keeper", block);
        check (file.existsAsFile(), "the real preset cannot be saved");
        return file;
    }();

    const auto dropped = tamborn64::getUserPresetsFolder().getChildFile ("Dropped.tb64preset");
    check (tamborn64::replaceFileAtomically (dropped, data, size), "the dropped file cannot be written"); // empty too

    bool keeperListed = false, droppedListed = false;
    for (const auto& entry : tamborn64::listUserPresets())
    {
        keeperListed = keeperListed || entry.file == keeper;
        droppedListed = droppedListed || entry.file == dropped;
        check (entry.file == keeper || entry.file == dropped, "a file that is not in the folder is listed");
        check (entry.name.isNotEmpty(), "a preset is listed without a name");

        juce::MemoryBlock block;
        check (tamborn64::loadPresetFileData (entry.file, block), "a listed preset does not load");
        processor.setStateInformation (block.getData(), (int) block.getSize());
        for (const auto& row : parameterTable())
        {
            const auto value = processor.parameters.getRawParameterValue (row.id)->load();
            check (std::isfinite (value) && value >= row.minimum && value <= row.maximum, "a parameter out of range");
        }
    }
    check (keeperListed, "the real preset is no longer listed");

    juce::MemoryBlock block;
    check (tamborn64::loadPresetFileData (dropped, block) == droppedListed, "a file loads but is not listed, or the reverse");
    check (tamborn64::isValidPresetFile (dropped) == droppedListed, "validity and listing disagree");
    check (tamborn64::deleteUserPreset (dropped) && ! dropped.exists(), "the dropped file cannot be deleted");
    return 0;
}
