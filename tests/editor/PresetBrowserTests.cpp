/*
 * Runs the top bar's preset list against real preset files in a temporary home folder: saving,
 * listing, picking, stepping, deleting and the file dialogs. The fixture owns the home, the
 * processor and the bar, and catches each dialog request so that a test can answer it itself. The
 * amp drive serves as a marker: each test gives its presets chosen drive values and reads the
 * parameter back to see what was really loaded. Factory programs have the item ids 1 to 3 and user
 * presets follow from 4 in list order. Changes made behind the bar's back become visible only
 * after a rebuild, a timer tick or opening the list, which the tests trigger by hand.
 */
#include <gtest/gtest.h>

#include "MessageLoop.h"
#include "UiTestHelpers.h"
#include "editor/TopBarComponent.h"
#include "processor/StateIo.h"
#include "processor/Tamborn64AudioProcessor.h"
#include "processor/UserPresets.h"

using namespace tamborn64::ui;
using tamborn64::getUserPresetsFolder;

namespace
{
// Indexed by the processor's program number, which is one less than the item id.
const char* const factoryNames[] { "Tamborn Lead", "Tamborn Lead - Tight", "Tamborn Lead - Spongy" };

// A top bar on a fresh processor in a temporary HOME, with its dialogs answered by the test.
struct Browser
{
    Browser()
    {
        topBar.setBounds (0, 0, 1245, 84);
        // No dialog opens. The request is recorded and its callback kept, so a test can answer
        // later, and more than once, with an empty file standing for a cancelled dialog.
        topBar.showFileDialog = [this] (const TopBarComponent::FileDialog& d, TopBarComponent::FileDialogCallback chosen) {
            dialogs.push_back (d);
            answer = std::move (chosen);
        };
    }

    // A preset saved through the browser, told apart from the others by its drive.
    juce::File save (const juce::String& name, float driveDb)
    {
        // The drive has to be set first, because saving stores the state the processor has at that
        // moment.
        processor->setParameterPlainValue ("ampDriveDb", driveDb);
        return topBar.saveUserPresetNamed (name);
    }
    float drive() const { return processor->getParameterValue ("ampDriveDb"); }
    juce::StringArray listed() const
    {
        juce::StringArray names;
        for (const auto& e : topBar.getUserPresets())
            names.add (e.name);
        return names;
    }
    TopBarComponent::PresetComboBox& box() { return topBar.getPresetBox(); }
    // With a synchronous notification the box's change handler has finished when this returns, so
    // tests can check the outcome on the next line without running messages.
    void pick (int itemId) { box().setSelectedId (itemId, juce::sendNotificationSync); }
    juce::Button& deleteButton() { return *dynamic_cast<juce::Button*> (uitest::findByTestName (topBar, "deletePresetButton")); }
    juce::Button& button (const char* name) { return *dynamic_cast<juce::Button*> (uitest::findByTestName (topBar, name)); }

    // Declared first so that the temporary home is in place before the processor and the bar are
    // built and is given back only after both are gone.
    testhelpers::TemporaryHome home;
    // The factory function returns a raw pointer to the base class; the cast gives the concrete
    // type and the unique_ptr takes ownership.
    std::unique_ptr<Tamborn64AudioProcessor> processor { dynamic_cast<Tamborn64AudioProcessor*> (createPluginFilter()) };
    // The bar keeps working on this processor, so it must be declared after it and destroyed
    // before it.
    TopBarComponent topBar { *processor, {}, {} };
    std::vector<TopBarComponent::FileDialog> dialogs;
    TopBarComponent::FileDialogCallback answer;
};

// What the list shows, in order: "#" a heading, "-" a separator, else an item as "id text".
juce::StringArray menuOf (juce::ComboBox& box)
{
    juce::StringArray rows;
    // The iterator stands before the first item until next() is called, which is why the loop has
    // no step of its own. The user preset "A" with id 4 gives the row "4 A".
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            rows.add ("-");
        else if (item.isSectionHeader)
            rows.add ("# " + item.text);
        else
            rows.add (juce::String (item.itemID) + " " + item.text);
    }
    return rows;
}

// A preset file written directly, with any display name, holding the processor's state at this drive.
juce::File writePreset (Tamborn64AudioProcessor& processor, const juce::String& fileName, const juce::String& displayName,
                        float driveDb)
{
    processor.setParameterPlainValue ("ampDriveDb", driveDb);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto tree = tamborn64::stateTreeFromBlock (state.getData(), (int) state.getSize());
    tree.setProperty ("presetName", displayName, nullptr);
    juce::MemoryBlock block;
    tamborn64::stateTreeToBlock (tree, block);
    // Does nothing if the folder already exists, so the helper works before and after the first
    // save.
    getUserPresetsFolder().createDirectory();
    const auto file = getUserPresetsFolder().getChildFile (fileName);
    file.replaceWithData (block.getData(), block.getSize());
    return file;
}

// Reads the expected value from a separate processor, so the one under test cannot confirm its own
// mistake.
float factoryDrive (int program)
{
    Tamborn64AudioProcessor reference;
    reference.setCurrentProgram (program);
    return reference.getParameterValue ("ampDriveDb");
}
} // namespace

TEST (PresetBrowser, StartsOnTheProgramInForceWithTheFactoryItemsOnly)
{
    Browser b;
    EXPECT_EQ (menuOf (b.box()), juce::StringArray ({ "# Factory Presets", "1 Tamborn Lead", "2 Tamborn Lead - Tight",
                                                      "3 Tamborn Lead - Spongy" }));
    EXPECT_EQ (b.box().getSelectedId(), 1);
    EXPECT_EQ (b.box().getText(), "Tamborn Lead");
    // The factory index counts from 0 while item ids count from 1, so item 1 is index 0.
    EXPECT_EQ (b.topBar.getShownFactoryIndex(), 0);
    EXPECT_FALSE (b.deleteButton().isEnabled());
}

TEST (PresetBrowser, SavingListsInNameOrderAndMakesThePresetCurrent)
{
    Browser b;
    for (auto name : { "b", "A", "C", "a" })
        ASSERT_TRUE (b.save (name, 3.0f).existsAsFile()) << name;
    // The blanks around the name are trimmed in both the file name and the display name.
    const auto file = b.save ("  Crunch  ", 12.5f);
    ASSERT_EQ (file, getUserPresetsFolder().getChildFile ("Crunch.tb64preset"));
    EXPECT_EQ (tamborn64::getPresetDisplayName (file), "Crunch");

    // Case ignored, then capitals first.
    EXPECT_EQ (b.listed(), juce::StringArray ({ "A", "a", "b", "C", "Crunch" }));
    EXPECT_EQ (menuOf (b.box()), juce::StringArray ({ "# Factory Presets", "1 Tamborn Lead", "2 Tamborn Lead - Tight",
                                                      "3 Tamborn Lead - Spongy", "-", "# User Presets", "4 A", "5 a",
                                                      "6 b", "7 C", "8 Crunch" }));
    EXPECT_EQ (b.topBar.getCurrentUserPresetName(), "Crunch");
    // The fifth user preset in the list: ids start at 4, so 4 + 4 = 8.
    EXPECT_EQ (b.box().getSelectedId(), 8);
    EXPECT_TRUE (b.deleteButton().isEnabled());

    // A name the file system cannot take is written sanitised but listed and shown as typed.
    ASSERT_TRUE (b.save ("AC/DC: live?", 4.0f).existsAsFile());
    EXPECT_TRUE (getUserPresetsFolder().getChildFile ("AC_DC_ live_.tb64preset").existsAsFile());
    EXPECT_EQ (b.box().getText(), "AC/DC: live?");
    EXPECT_EQ (b.listed(), juce::StringArray ({ "A", "a", "AC/DC: live?", "b", "C", "Crunch" }));
}

TEST (PresetBrowser, RefusedSavesChangeNothing)
{
    Browser b;
    b.save ("Kept", 5.0f);
    const auto menu = menuOf (b.box());
    // Names made of nothing but blanks and dots are refused, and the empty File returned is the
    // sign of that.
    for (auto name : { "", "   ", ". . ..", " .. " })
        EXPECT_EQ (b.topBar.saveUserPresetNamed (name), juce::File()) << "'" << name << "'";

    // The folder cannot be made: a file stands where it would be.
    Browser blocked;
    // Only the parent is made, so that a plain file can be written at the very place where the
    // folder would go.
    getUserPresetsFolder().getParentDirectory().createDirectory();
    ASSERT_TRUE (getUserPresetsFolder().replaceWithText ("not a folder"));
    EXPECT_EQ (blocked.save ("Nowhere", 7.0f), juce::File());
    EXPECT_TRUE (blocked.topBar.getCurrentUserPresetName().isEmpty());
    // After a failed save the box keeps showing the factory program, although save() has already
    // moved the drive to 7.
    EXPECT_EQ (blocked.box().getText(), "Tamborn Lead");
    EXPECT_FALSE (blocked.deleteButton().isEnabled());
}

TEST (PresetBrowser, TheRingStepsThroughFactoryProgramsAndUserPresets)
{
    Browser b;
    struct Step
    {
        int direction;
        const char* shown;
        int program; // the processor's program after the step; -1 when a user preset was loaded
    };
    // Without user presets the ring is the three programs.
    b.topBar.selectFactoryPreset (2, true);
    const Step factoryOnly[] { { 1, "Tamborn Lead", 0 }, { -1, "Tamborn Lead - Spongy", 2 }, { -1, "Tamborn Lead - Tight", 1 } };
    for (const auto& s : factoryOnly)
    {
        b.topBar.stepPreset (s.direction);
        EXPECT_EQ (b.box().getText(), s.shown);
        EXPECT_EQ (b.processor->getCurrentProgram(), s.program);
        EXPECT_FLOAT_EQ (b.drive(), factoryDrive (s.program));
    }

    b.save ("A", 3.0f);
    b.save ("B", 5.5f);
    // The ring now has five places: programs 0, 1 and 2, then A and B. From program 2 three steps
    // forward reach A, B and, wrapping, program 0; three steps back lead over B and A to program 2
    // again.
    b.topBar.selectFactoryPreset (2, true);
    const Step withUsers[] { { 1, "A", -1 }, { 1, "B", -1 }, { 1, "Tamborn Lead", 0 }, { -1, "B", -1 }, { -1, "A", -1 },
                             { -1, "Tamborn Lead - Spongy", 2 } };
    for (const auto& s : withUsers)
    {
        b.topBar.stepPreset (s.direction);
        EXPECT_EQ (b.box().getText(), s.shown);
        if (s.program >= 0)
        {
            // Only the factory steps check the program number; for a user preset the name and the
            // drive show what was loaded.
            EXPECT_EQ (b.processor->getCurrentProgram(), s.program);
            EXPECT_TRUE (b.topBar.getCurrentUserPresetName().isEmpty());
        }
        else
        {
            EXPECT_EQ (b.topBar.getCurrentUserPresetName(), s.shown);
            EXPECT_FLOAT_EQ (b.drive(), juce::String (s.shown) == "A" ? 3.0f : 5.5f);
        }
    }
}

TEST (PresetBrowser, PresetsOfOneNameAreEachAnItemAndAStepOfTheirOwn)
{
    Browser b;
    const juce::File files[] { writePreset (*b.processor, "Dup.tb64preset", "Dup", 3.0f),
                               writePreset (*b.processor, "Dup again.tb64preset", "Dup", 9.0f) };
    // The files were written past the bar, so it has to read the folder again.
    b.topBar.rebuildPresetList();
    ASSERT_EQ (b.listed(), juce::StringArray ({ "Dup", "Dup" }));
    const auto& entries = b.topBar.getUserPresets();
    // The test does not assume an order for two equal names. It looks at which file came first: if
    // that is "Dup again", item 4 must give 9 and item 5 must give 3.
    const float driveOfItem[] { entries[0].file == files[0] ? 3.0f : 9.0f, entries[0].file == files[0] ? 9.0f : 3.0f };

    // Each item loads its own file.
    for (int i : { 1, 0 })
    {
        b.pick (4 + i);
        EXPECT_FLOAT_EQ (b.drive(), driveOfItem[i]);
        EXPECT_EQ (b.box().getSelectedId(), 4 + i);
    }

    // Stepping goes from one to the other and on, instead of loading the first one again and again.
    b.topBar.selectFactoryPreset (2, true);
    for (int i : { 0, 1 })
    {
        b.topBar.stepPreset (1);
        EXPECT_FLOAT_EQ (b.drive(), driveOfItem[i]);
        EXPECT_EQ (b.box().getSelectedId(), 4 + i);
    }
    // The third step leaves the second of the two and wraps to program 0.
    b.topBar.stepPreset (1);
    EXPECT_EQ (b.processor->getCurrentProgram(), 0);
    EXPECT_EQ (b.box().getText(), "Tamborn Lead");

    // Deleting one of them does not show the other, which would look as if nothing had gone.
    b.pick (4);
    ASSERT_TRUE (b.topBar.deleteCurrentUserPreset());
    EXPECT_EQ (b.listed(), juce::StringArray ({ "Dup" }));
    // A neighbour remains in the list, yet it is not made current because it has the same name as
    // the deleted one. With different names the neighbour is loaded, as the deletion test below
    // shows.
    EXPECT_TRUE (b.topBar.getCurrentUserPresetName().isEmpty());
}

TEST (PresetBrowser, AUserPresetNamedLikeAFactoryProgramNeverTakesItsItem)
{
    Browser b;
    b.save ("Tamborn Lead", 1.5f);
    EXPECT_EQ (b.box().getSelectedId(), 4) << "the user preset in force is its own item";
    EXPECT_EQ (menuOf (b.box())[1], "1 Tamborn Lead");
    // Row 0 is the factory heading, rows 1 to 3 the programs, row 4 the separator and row 5 the
    // user heading, so row 6 is the first user preset.
    EXPECT_EQ (menuOf (b.box())[6], "4 Tamborn Lead");

    b.pick (2);
    b.pick (1); // the factory item applies the factory program
    EXPECT_EQ (b.processor->getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (b.drive(), factoryDrive (0));
    EXPECT_TRUE (b.topBar.getCurrentUserPresetName().isEmpty());
    EXPECT_FALSE (b.deleteButton().isEnabled());

    b.pick (4); // the user item loads the user preset
    EXPECT_FLOAT_EQ (b.drive(), 1.5f);
    EXPECT_EQ (b.topBar.getCurrentUserPresetName(), "Tamborn Lead");
    EXPECT_TRUE (b.deleteButton().isEnabled());

    // Following a host's program change selects the factory item, not the user preset of that name.
    b.save ("Tamborn Lead - Tight", 2.5f);
    // Saving and loading user presets left the program at 0, so the switch to 1 below is a real
    // change that the tick can notice.
    ASSERT_EQ (b.processor->getCurrentProgram(), 0);
    b.processor->setCurrentProgram (1);
    // Called by hand in place of waiting for the timer. Program 1 is item 2, even though user item
    // 5 has the same text.
    b.topBar.timerCallback();
    EXPECT_EQ (b.box().getSelectedId(), 2);
    EXPECT_TRUE (b.topBar.getCurrentUserPresetName().isEmpty());
}

TEST (PresetBrowser, DeletingShowsTheNextTheOneBeforeOrTheProgramInForce)
{
    Browser b;
    b.save ("A", 3.0f);
    b.save ("B", 4.0f);
    b.save ("C", 5.0f);

    // B is in the middle of three, so after its deletion C moves into its place and is loaded.
    ASSERT_TRUE (b.topBar.loadUserPresetByName ("B"));
    ASSERT_TRUE (b.topBar.deleteCurrentUserPreset());
    EXPECT_EQ (b.listed(), juce::StringArray ({ "A", "C" }));
    EXPECT_EQ (b.topBar.getCurrentUserPresetName(), "C") << "the one after it";
    EXPECT_FLOAT_EQ (b.drive(), 5.0f);

    // C is last and has nothing after it, so the choice goes back to A.
    ASSERT_TRUE (b.topBar.deleteCurrentUserPreset());
    EXPECT_EQ (b.topBar.getCurrentUserPresetName(), "A") << "the last one: the one before it";
    EXPECT_FLOAT_EQ (b.drive(), 3.0f);

    // Read before the deletion, so the name expected below belongs to the program that was in
    // force at that moment.
    const int program = b.processor->getCurrentProgram();
    ASSERT_TRUE (b.topBar.deleteCurrentUserPreset());
    EXPECT_TRUE (b.listed().isEmpty());
    EXPECT_TRUE (b.topBar.getCurrentUserPresetName().isEmpty());
    EXPECT_EQ (b.box().getText(), factoryNames[program]);
    // Applying the factory program would have replaced the drive; it stays at the 3 that came with
    // A.
    EXPECT_FLOAT_EQ (b.drive(), 3.0f) << "the program in force is shown, not applied";
    EXPECT_FALSE (b.deleteButton().isEnabled());
    EXPECT_FALSE (getUserPresetsFolder().getChildFile ("A.tb64preset").exists());

    // Nothing current: nothing to delete.
    EXPECT_FALSE (b.topBar.deleteCurrentUserPreset());
}

TEST (PresetBrowser, APresetFileThatVanishedIsDroppedAndTheProgramInForceShown)
{
    Browser b;
    const auto a = b.save ("A", 3.0f);
    const auto bFile = b.save ("B", 4.0f);

    // Picking an item whose file has gone: nothing is loaded and the list forgets it.
    ASSERT_TRUE (a.deleteFile());
    b.pick (4);
    // The drive is still the 4 of B, the preset saved last.
    EXPECT_FLOAT_EQ (b.drive(), 4.0f);
    EXPECT_EQ (b.listed(), juce::StringArray ({ "B" }));
    EXPECT_EQ (b.box().getText(), "B");
    // Ids follow the position in the list, so B moves from 5 to 4 when A drops out.
    EXPECT_EQ (b.box().getSelectedId(), 4);

    // The preset in force vanishes: the next rebuild shows the program in force and disables delete.
    ASSERT_TRUE (bFile.deleteFile());
    b.topBar.rebuildPresetList();
    EXPECT_TRUE (b.topBar.getCurrentUserPresetName().isEmpty());
    EXPECT_EQ (b.box().getText(), factoryNames[b.processor->getCurrentProgram()]);
    EXPECT_FALSE (b.deleteButton().isEnabled());

    // A delete of a preset whose file has just gone counts as done.
    b.save ("C", 6.0f);
    ASSERT_TRUE (getUserPresetsFolder().getChildFile ("C.tb64preset").deleteFile());
    // What counts is that the preset is gone afterwards, so a file that is already missing still
    // gives true.
    EXPECT_TRUE (b.topBar.deleteCurrentUserPreset());
    EXPECT_TRUE (b.topBar.getCurrentUserPresetName().isEmpty());
}

TEST (PresetBrowser, RefusedFilesLoadNothingAndChangeNothing)
{
    Browser b;
    b.save ("Good", 3.0f);
    const auto folder = getUserPresetsFolder();
    struct Case
    {
        const char* fileName;
        std::function<bool (const juce::File&)> write;
    };
    // Four kinds of bad entry, each with the right extension: text that is no state, an empty
    // file, a well-formed block and a folder.
    const Case cases[] {
        { "Garbage.tb64preset", [] (const juce::File& f) { return f.replaceWithText ("not a state block"); } },
        { "Empty.tb64preset", [] (const juce::File& f) { return f.replaceWithText (""); } },
        { "Other root.tb64preset", [] (const juce::File& f) {
              juce::MemoryBlock m;
              // JUCE wraps the XML just as it would for a real state, so this block can be refused
              // only for its root tag.
              juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomethingElse"), m);
              return f.replaceWithData (m.getData(), m.getSize());
          } },
        { "Folder.tb64preset", [] (const juce::File& f) { return f.createDirectory().wasOk(); } },
    };
    // Far from the 3 stored in "Good", so a load that took effect, or a fall back to the preset in
    // force, would show in the drive.
    b.processor->setParameterPlainValue ("ampDriveDb", 20.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto file = folder.getChildFile (c.fileName);
        ASSERT_TRUE (c.write (file));
        EXPECT_FALSE (b.topBar.loadUserPreset (file));
        // The way a file from the dialog takes: it returns nothing, so only the unchanged drive
        // and name show that it refused.
        b.topBar.loadUserPresetChosen (file);
        EXPECT_FLOAT_EQ (b.drive(), 20.0f);
        EXPECT_EQ (b.topBar.getCurrentUserPresetName(), "Good");
        b.topBar.rebuildPresetList();
        EXPECT_EQ (b.listed(), juce::StringArray ({ "Good" })) << "not listed";
    }
    EXPECT_FALSE (b.topBar.loadUserPreset (folder.getChildFile ("Missing.tb64preset")));
    EXPECT_FALSE (b.topBar.loadUserPresetByName ("Missing"));
}

TEST (PresetBrowser, TheProcessorSaysWhetherItTookAState)
{
    testhelpers::TemporaryHome home;
    Tamborn64AudioProcessor processor;
    processor.setParameterPlainValue ("ampDriveDb", 11.0f);
    juce::MemoryBlock good;
    processor.getStateInformation (good);
    // Moved away from the saved 11, so that a successful restore can be seen and a refused one
    // leaves 2.
    processor.setParameterPlainValue ("ampDriveDb", 2.0f);

    const char garbage[] = "VC2!\x05\x00\x00\x00<x/>";
    // sizeof gives the whole array of 13 bytes, with the zeros inside and the closing one; strlen
    // would stop at the first zero, after 5.
    EXPECT_FALSE (processor.restoreState (garbage, (int) sizeof (garbage)));
    EXPECT_FALSE (processor.restoreState (nullptr, 0));
    EXPECT_FLOAT_EQ (processor.getParameterValue ("ampDriveDb"), 2.0f);
    EXPECT_TRUE (processor.restoreState (good.getData(), (int) good.getSize()));
    EXPECT_FLOAT_EQ (processor.getParameterValue ("ampDriveDb"), 11.0f);
}

TEST (PresetBrowser, TheLoadDialogStartsInThePresetsFolderAndLoadsWhatWasChosen)
{
    Browser b;
    b.button ("loadPresetButton").triggerClick();
    // triggerClick only posts the click, so the dialog request arrives once messages have run.
    ASSERT_TRUE (testhelpers::runMessagesUntil ([&] { return ! b.dialogs.empty(); }));
    // This refers into the vector. A later dialog request may move the vector's storage, so the
    // checks on it come before the save dialog is asked for.
    const auto& d = b.dialogs[0];
    EXPECT_EQ (d.title, "Load user preset");
    EXPECT_EQ (d.initialFileOrDirectory, getUserPresetsFolder());
    EXPECT_EQ (d.filePatterns, "*.tb64preset");
    // 5 is 1 for open mode plus 4 for files.
    EXPECT_EQ (d.flags, 5); // open mode, files

    // A preset from another folder: loaded and shown by its name, but not the current user preset.
    Browser other;
    other.save ("Elsewhere", 8.0f);
    const auto outside = b.home.folder().getChildFile ("Elsewhere.tb64preset");
    ASSERT_TRUE (getUserPresetsFolder().getChildFile ("Elsewhere.tb64preset").copyFileTo (outside));
    ASSERT_TRUE (getUserPresetsFolder().getChildFile ("Elsewhere.tb64preset").deleteFile());

    // The drive is still that of program 0, so a cancelled dialog loads nothing.
    b.answer (juce::File()); // cancelled
    EXPECT_FLOAT_EQ (b.drive(), factoryDrive (0));
    b.answer (outside);
    EXPECT_FLOAT_EQ (b.drive(), 8.0f);
    EXPECT_EQ (b.box().getText(), "Elsewhere");
    EXPECT_TRUE (b.topBar.getCurrentUserPresetName().isEmpty());
    // An enabled button does not prove that there is a current user preset: the next line shows
    // that the deletion itself refuses a file from elsewhere.
    EXPECT_TRUE (b.deleteButton().isEnabled());
    EXPECT_FALSE (b.topBar.deleteCurrentUserPreset()) << "not ours to delete";
    EXPECT_TRUE (outside.existsAsFile());

    // So the save dialog proposes the factory program's name.
    b.topBar.chooseUserPresetToSave();
    EXPECT_EQ (b.dialogs.back().initialFileOrDirectory, getUserPresetsFolder().getChildFile ("Tamborn Lead.tb64preset"));
}

TEST (PresetBrowser, TheSaveDialogProposesTheNameAndOnlyTheChosenNameCounts)
{
    Browser b;
    b.save ("Lead: Hot", 3.0f);
    b.button ("savePresetButton").triggerClick();
    ASSERT_TRUE (testhelpers::runMessagesUntil ([&] { return ! b.dialogs.empty(); }));
    const auto& d = b.dialogs[0];
    EXPECT_EQ (d.title, "Save user preset as");
    // The proposal is the sanitised file name, with an underscore for the colon, since a dialog
    // needs a name the file system can take.
    EXPECT_EQ (d.initialFileOrDirectory, getUserPresetsFolder().getChildFile ("Lead_ Hot.tb64preset"));
    EXPECT_EQ (d.filePatterns, "*.tb64preset");
    // 134 is 2 for save mode, plus 4 for files, plus 128 for the overwrite warning.
    EXPECT_EQ (d.flags, 134); // save mode, files, warn about overwriting

    struct Case
    {
        juce::File chosen;
        const char* saved; // display name written, nullptr for none
    };
    // Never created; the check after the loop that it still does not exist proves that the chosen
    // folder is ignored.
    const auto elsewhere = b.home.folder().getChildFile ("somewhere else");
    const Case cases[] {
        { juce::File(), nullptr },                                      // cancelled
        { elsewhere.getChildFile ("Clean.tb64preset"), "Clean" },       // written into the presets folder
        { elsewhere.getChildFile ("My Tone.v2"), "My Tone" },           // the last dot starts an extension
        { elsewhere.getChildFile ("   .tb64preset"), nullptr },
    };
    for (const auto& c : cases)
    {
        b.answer (c.chosen);
        // Nothing is checked here for a refused answer, but an extra preset would show in the list
        // compared at the end.
        if (c.saved == nullptr)
            continue;
        EXPECT_EQ (b.topBar.getCurrentUserPresetName(), c.saved);
        EXPECT_TRUE (getUserPresetsFolder().getChildFile (juce::String (c.saved) + ".tb64preset").existsAsFile());
    }
    EXPECT_FALSE (elsewhere.exists());
    EXPECT_EQ (b.listed(), juce::StringArray ({ "Clean", "Lead: Hot", "My Tone" }));
}

TEST (PresetBrowser, FollowsAProgramChangedElsewhereWithinOneTick)
{
    Browser b;
    b.save ("Mine", 3.0f);
    ASSERT_TRUE (b.deleteButton().isEnabled());
    b.processor->setCurrentProgram (2); // the host
    // One call stands for one timer tick, and it must be enough to replace the user preset by the
    // new program.
    b.topBar.timerCallback();
    EXPECT_EQ (b.box().getText(), "Tamborn Lead - Spongy");
    EXPECT_EQ (b.topBar.getShownFactoryIndex(), 2);
    EXPECT_TRUE (b.topBar.getCurrentUserPresetName().isEmpty());
    EXPECT_FALSE (b.deleteButton().isEnabled());
}

TEST (PresetBrowser, OpeningTheListReadsTheFolderAgain)
{
    Browser b;
    juce::MemoryBlock state;
    b.processor->getStateInformation (state);
    // Saved through the free function, as another running program would do it, so this bar is not
    // told and its list stays empty.
    ASSERT_TRUE (tamborn64::saveUserPreset ("From the other program", state).existsAsFile());
    EXPECT_TRUE (b.listed().isEmpty());
    b.box().onBeforeShowPopup(); // what showPopup runs before the list opens
    EXPECT_EQ (b.listed(), juce::StringArray ({ "From the other program" }));
    // One heading, three programs, a separator, a second heading and one user preset make seven
    // rows.
    EXPECT_EQ (menuOf (b.box()).size(), 7);
}

TEST (PresetBrowser, TheHostHearsOfAProgramChosenInTheBoxOnlyAfterTheChoice)
{
    struct ProgramChanges : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // This callback also reports other kinds of change, so only those marked as a program
            // change are counted.
            if (details.programChanged)
                ++count;
        }
        int count = 0;
    } host;
    // Declared after the listener, so the processor inside it is destroyed first and cannot call a
    // listener that has gone.
    Browser b;
    b.processor->addListener (&host);
    b.pick (3);
    EXPECT_EQ (b.processor->getCurrentProgram(), 2);
    // The program has already changed, but the listener hears of it by a posted message that needs
    // the message loop.
    EXPECT_EQ (host.count, 0) << "never from inside the choice";
    EXPECT_TRUE (testhelpers::runMessagesUntil ([&] { return host.count == 1; }));
    b.processor->removeListener (&host);
}
