// Writes the seeds of the state, preset and preference fuzz targets: usage tamborn64_state_seeds <seeds
// folder>. Each seed is something the product writes itself, so that fuzzing starts from the shapes real
// inputs have.
#include "processor/StateIo.h"
#include "processor/Tamborn64AudioProcessor.h"
#include "processor/UiPreferences.h"
#include "processor/UserPresets.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

namespace
{
juce::MemoryBlock stateOf (Tamborn64AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Creating a folder that already exists counts as success, so this can be called for seed after
// seed in the same folder.
bool write (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes)
{
    return folder.createDirectory().wasOk() && folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tamborn64_state_seeds <seeds folder>\n";
        return 2;
    }
    // Declared before the processor so that JUCE's message manager exists before it and is shut
    // down after it.
    juce::ScopedJuceInitialiser_GUI juce;
    // Resolved before HOME changes below, so a path starting with ~ does not end up in the
    // temporary folder.
    const auto seeds = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto home = juce::File::createTempFile ("-tamborn64-seeds");
    home.createDirectory();
    // This has to come before the processor is made and before presets and preferences are saved,
    // so that lookups of HOME from then on find the temporary folder.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    bool ok = true;

    // States: a new processor, each factory program, random values, and the root properties a state carries.
    Tamborn64AudioProcessor processor;
    // The untouched state is taken first, because the loops below change this same processor.
    std::vector<std::pair<juce::String, juce::MemoryBlock>> states { { "new", stateOf (processor) } };
    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        processor.setCurrentProgram (program);
        states.push_back ({ "program" + juce::String (program), stateOf (processor) });
    }
    // The fixed seed repeats the same parameter values on each run; they are normalised, 0..1.
    juce::Random random (64);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
    states.push_back ({ "random", stateOf (processor) });
    {
        // The back of the list is the random state here, so the seed made from it has random
        // parameters as well as the two properties.
        auto tree = tamborn64::stateTreeFromBlock (states.back().second.getData(), (int) states.back().second.getSize());
        // The name mixes characters that XML has to escape with two-byte and four-byte UTF-8.
        tree.setProperty ("presetName", juce::String::fromUTF8 ("Cr\xc3\xbc" "nch & \"Lead\" <1> \xf0\x9f\x8e\xb8"), nullptr);
        tree.setProperty (tamborn64::cabinetIrPathId(), "/home/user/IRs/4x12 V30.wav", nullptr);
        juce::MemoryBlock block;
        ok = tamborn64::stateTreeToBlock (tree, block) && ok;
        states.push_back ({ "properties", block });
    }
    // In these loops the work stands left of ok, so one failure is remembered but does not keep
    // later seeds from being written.
    for (const auto& [name, block] : states)
        ok = write (seeds.getChildFile ("StateBlock"), name + ".bin", block) && ok;

    // Preset files as the browser saves them.
    int index = 0;
    // The literal is split after \x9c because the b and e that follow are hex digits and would be
    // read as part of the escape.
    for (const auto& name : { juce::String ("Lead"), juce::String ("Clean/Bright"), juce::String::fromUTF8 ("\xc3\x9c" "ber \xe2\x82\xac") })
    {
        // The preset wraps the last state, the one with the properties. The file is read back from
        // disk, so the seed holds exactly the bytes that were saved.
        const auto file = tamborn64::saveUserPreset (name, states.back().second);
        juce::MemoryBlock bytes;
        ok = file.loadFileAsData (bytes) && write (seeds.getChildFile ("PresetFile"), "preset" + juce::String (index++), bytes) && ok;
    }

    // Typed names, in the name target's form: a leading even byte, then UTF-8.
    index = 0;
    // The last two names test length in different ways: 130 letters take 130 bytes, while 150 euro
    // signs take 450.
    for (const auto& name : { juce::String ("Lead"), juce::String ("  My/Preset:1?  "), juce::String ("~root"),
                              juce::String::fromUTF8 ("Cr\xc3\xbc" "nch \xe2\x82\xac \xf0\x9f\x8e\xb8"),
                              juce::String::repeatedString ("a", 130),
                              juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 150) })
    {
        juce::MemoryBlock bytes;
        // The explicit size of 1 appends the zero byte itself. "Lead" becomes five bytes, 0 and
        // then the four letters, with no terminator.
        bytes.append ("\0", 1);
        bytes.append (name.toRawUTF8(), name.getNumBytesAsUTF8());
        ok = write (seeds.getChildFile ("PresetName"), "name" + juce::String (index++), bytes) && ok;
    }

    // The preferences file at each scale.
    namespace prefs = tamborn64::prefs::UiPreferences;
    for (auto scale : { prefs::percent75, prefs::percent85, prefs::percent100, prefs::percent125 })
    {
        juce::MemoryBlock bytes;
        // Each save is read back before the next scale is saved, so each seed holds its own scale.
        ok = prefs::saveUiScale (scale) && prefs::getPreferencesFile().loadFileAsData (bytes)
          && write (seeds.getChildFile ("PreferencesFile"), juce::String (prefs::percentFromUiScale (scale)) + ".txt", bytes) && ok;
    }

    // No path returns between making this folder and here, so it is deleted after failed writes
    // too.
    home.deleteRecursively();
    if (! ok)
        std::cerr << "could not write every seed\n";
    return ok ? 0 : 1;
}
