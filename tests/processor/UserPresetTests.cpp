// User preset files in a temporary HOME: names, saving, listing, loading, deleting and failed saves.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/Tamborn64AudioProcessor.h"
#include "processor/UserPresets.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// Takes the state through the same call a host uses to save a session, so the presets in these
// tests hold what the processor really writes.
juce::MemoryBlock stateOf (Tamborn64AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// JUCE returns null when the block lacks its binary XML header or the text does not parse, so
// callers assert on the result before they use it where the content is in question.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// GoogleTest builds a new fixture for every test, so each one starts with an empty home and cannot
// see presets saved by another.
class UserPresetTests : public ::testing::Test
{
protected:
    juce::File presets() const { return tamborn64::getUserPresetsFolder(); }

    // Uses a processor of its own and changes one parameter, so two states made with different
    // values differ in the drive and can be told apart after a save. The state carries no preset
    // name; saving adds it.
    juce::MemoryBlock stateWithDrive (float driveDb)
    {
        Tamborn64AudioProcessor processor;
        testhelpers::setPlain (processor, "ampDriveDb", driveDb);
        return stateOf (processor);
    }

    // Looks for folders as well as files, directly inside the presets folder. The names are
    // returned, not just a count, so a test can allow for an entry that it placed there itself.
    juce::StringArray leftoverTemporaryFiles() const
    {
        juce::StringArray names;
        for (const auto& f : presets().findChildFiles (juce::File::findFilesAndDirectories, false, "*.tmp"))
            names.add (f.getFileName());
        return names;
    }

    // Held as a member so that it exists before the test body and outlives all that the body
    // creates in the folder.
    testhelpers::TemporaryHome home;
};
} // namespace

TEST (UserPresetNames, SanitiserMakesEveryNameASafeFileName)
{
    const juce::String euro = juce::String::fromUTF8 ("\xe2\x82\xac");       // 3 bytes in UTF-8
    const juce::String guitar = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8"); // 4 bytes in UTF-8
    auto repeat = [] (const juce::String& s, int n) { return juce::String::repeatedString (s, n); };

    struct Case { const char* what; juce::String in, out; };
    // Names are cut at 120 characters and at 240 bytes of UTF-8, whichever comes first: 120
    // three-byte characters would need 360 bytes and end as 80, and 100 four-byte ones end as 60.
    // A space left at the end by the cut is trimmed, so 119 letters and a space give 119, but a
    // dot there stays. The Windows device names get an underscore in any case and also with an
    // extension, while "Console" merely begins like one.
    const std::vector<Case> cases {
        { "slash, colon, question mark", "My/Preset:1?", "My_Preset_1_" },
        { "every reserved character", "a\"b*c<d>e\\f|g", "a_b_c_d_e_f_g" },
        { "control character", juce::String ("x") + juce::String::charToString (1) + "y", "x_y" },
        { "only dots and spaces", " . .. . ", "" },
        { "empty", "", "" },
        { "only whitespace", " \t\r\n ", "" },
        { "dots and spaces around", " ..Lead.. ", "Lead" },
        { "trailing dot", "Lead.", "Lead" },
        { "tab inside", "Clean\tTone", "Clean Tone" },
        { "line break inside", "Line\r\nBreak", "Line Break" },
        { "run of spaces", "A     B", "A B" },
        { "130 characters", repeat ("a", 130), repeat ("a", 120) },
        { "cut before a space", repeat ("a", 119) + " bbbb", repeat ("a", 119) },
        { "cut after a dot keeps it", repeat ("a", 119) + ".bbbb", repeat ("a", 119) + "." },
        { "120 three-byte characters fit 240 bytes", repeat (euro, 120), repeat (euro, 80) },
        { "four-byte characters", repeat (guitar, 100), repeat (guitar, 60) },
        { "non-ASCII kept", juce::String::fromUTF8 ("\xc3\x9c" "ber Lead"), juce::String::fromUTF8 ("\xc3\x9c" "ber Lead") },
        { "device name", "CON", "_CON" },
        { "device name with extension", "nul.old", "_nul.old" },
        { "numbered device", "Com1", "_Com1" },
        { "longer name is no device", "Console", "Console" },
    };
    for (const auto& c : cases)
    {
        const auto out = tamborn64::sanitisePresetName (c.in);
        EXPECT_EQ (out, c.out) << c.what;
        // The longest result takes 240 bytes, the extension with its dot 11, and 4 more are kept
        // for a suffix such as ".tmp". Together they make 255, the usual limit for one file name
        // on Linux.
        EXPECT_LE (out.getNumBytesAsUTF8() + tamborn64::presetFileExtension().length() + 4, 255u) << c.what;
    }
}

TEST (UserPresetNames, EntriesSortIgnoringCaseWithCapitalsFirstAmongEquals)
{
    // std::sort does not keep the order of equal elements, so the comparison itself has to settle
    // "b" against "B". Without that second step the result could vary between libraries.
    std::vector<tamborn64::UserPresetEntry> entries { { "b", {} }, { "B", {} }, { "a", {} }, { "Crunch", {} }, { "A", {} } };
    std::sort (entries.begin(), entries.end(), tamborn64::comparePresetEntries);
    juce::StringArray names;
    for (const auto& e : entries)
        names.add (e.name);
    EXPECT_EQ (names.joinIntoString (","), "A,a,B,b,Crunch");
}

TEST_F (UserPresetTests, LookingUpTheFolderCreatesNothing)
{
    EXPECT_EQ (presets(), home.folder().getChildFile (".config/Tamborn 64/Presets"));
    EXPECT_TRUE (tamborn64::listUserPresets().empty());
    EXPECT_FALSE (tamborn64::userPresetExists ("Lead"));
    // Checks the parent as well, since creating it on a mere lookup would already leave a trace in
    // the user's home.
    EXPECT_FALSE (presets().getParentDirectory().exists());
}

TEST_F (UserPresetTests, SavedFileIsAStateBlockWithTheTypedNameAndASafeFileName)
{
    // Two names come out of one: the typed one, trimmed, is stored inside the file, and the
    // sanitised one becomes the file name. Here "/", ":" and "?" each turn into an underscore on
    // disk but survive in the stored name.
    const auto file = tamborn64::saveUserPreset ("  My/Preset:1?  ", stateWithDrive (4.0f));
    ASSERT_NE (file, juce::File());
    EXPECT_EQ (file, presets().getChildFile ("My_Preset_1_.tb64preset"));

    const auto data = bytesOf (file);
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    // These four characters are how the marker of JUCE's binary XML block reads as text, so the
    // file has the same format as a host state.
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    auto xml = xmlOf (data);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Tamborn64State");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "My/Preset:1?");
    EXPECT_TRUE (xml->hasAttribute ("currentProgram"));
    // The children hold the stored values by id, so adding or removing a stored parameter changes
    // this number. The test of simultaneous saves expects the same count.
    EXPECT_EQ (xml->getNumChildElements(), 91);

    EXPECT_EQ (tamborn64::getPresetDisplayName (file), "My/Preset:1?");
    EXPECT_TRUE (tamborn64::isValidPresetFile (file));
    EXPECT_TRUE (tamborn64::userPresetExists ("My/Preset:1?"));
    // Existence is judged by the resulting file, so the sanitised spelling with spaces around it
    // finds the same preset. A name that sanitises to nothing, such as " .. ", never exists.
    EXPECT_TRUE (tamborn64::userPresetExists (" My_Preset_1_ "));
    EXPECT_FALSE (tamborn64::userPresetExists ("Other"));
    EXPECT_FALSE (tamborn64::userPresetExists (" .. "));
    EXPECT_TRUE (leftoverTemporaryFiles().isEmpty());
}

TEST_F (UserPresetTests, NamesOfManyWideCharactersStillSave)
{
    // The file name is cut to 80 of these characters, but the name stored inside keeps all 120,
    // and that one is displayed.
    const auto name = juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 120);
    const auto file = tamborn64::saveUserPreset (name, stateWithDrive (4.0f));
    ASSERT_NE (file, juce::File());
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (tamborn64::getPresetDisplayName (file), name);
}

TEST_F (UserPresetTests, SavesThatCannotBeginFailWithoutCreatingAnything)
{
    Tamborn64AudioProcessor processor;
    const auto good = stateOf (processor);
    juce::MemoryBlock otherRoot;
    // A well-formed block with the wrong root element, which gets past a check for the binary
    // header and has to be refused by the tag name.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherState"), otherRoot);

    EXPECT_EQ (tamborn64::saveUserPreset ("", good), juce::File());
    EXPECT_EQ (tamborn64::saveUserPreset ("  . . ", good), juce::File());
    EXPECT_EQ (tamborn64::saveUserPreset ("Lead", juce::MemoryBlock()), juce::File());
    EXPECT_EQ (tamborn64::saveUserPreset ("Lead", otherRoot), juce::File());
    EXPECT_EQ (tamborn64::saveUserPreset ("Lead", juce::MemoryBlock ("garbage bytes", 13)), juce::File());
    // The name and the state have to be checked before the folder is made, or a refused save would
    // leave an empty folder behind.
    EXPECT_FALSE (presets().exists());
}

TEST_F (UserPresetTests, SavingAnExistingNameReplacesItsContent)
{
    const auto first = tamborn64::saveUserPreset ("Lead", stateWithDrive (4.0f));
    const auto second = tamborn64::saveUserPreset ("Lead", stateWithDrive (20.0f));
    ASSERT_EQ (first, second);
    auto xml = xmlOf (bytesOf (second));
    // The parameter is looked up by its id, so the test does not depend on the order in which the
    // children are written.
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == "ampDriveDb")
            EXPECT_DOUBLE_EQ (child->getDoubleAttribute ("value"), 20.0);
    // One entry in all means that the second save made neither a numbered copy nor a leftover
    // temporary file.
    EXPECT_EQ (presets().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (UserPresetTests, ListShowsValidPresetsSortedAndSkipsEverythingElse)
{
    // "a" and "A" are separate files on a case-sensitive file system, so all five presets exist
    // side by side.
    for (auto name : { "b", "B", "a", "Crunch", "A" })
        ASSERT_NE (tamborn64::saveUserPreset (name, stateWithDrive (4.0f)), juce::File());

    const auto plainState = stateWithDrive (5.0f);
    // This state has no stored name, so the entry appears under its file name. The next file shows
    // that the extension is matched in any case.
    ASSERT_TRUE (presets().getChildFile ("Raw Name.tb64preset").replaceWithData (plainState.getData(), plainState.getSize()));
    ASSERT_TRUE (presets().getChildFile ("Shout.TB64PRESET").replaceWithData (plainState.getData(), plainState.getSize()));
    // Valid content under the wrong extension. The files after it have the right extension but are
    // plain text instead of a state block, empty, a folder or a FIFO, so each is skipped for a
    // different reason.
    ASSERT_TRUE (presets().getChildFile ("notes.txt").replaceWithData (plainState.getData(), plainState.getSize()));
    ASSERT_TRUE (presets().getChildFile ("junk.tb64preset").replaceWithText ("<Tamborn64State/>"));
    ASSERT_TRUE (presets().getChildFile ("empty.tb64preset").create().wasOk());
    ASSERT_TRUE (presets().getChildFile ("folder.tb64preset").createDirectory().wasOk());
    ASSERT_EQ (mkfifo (presets().getChildFile ("pipe.tb64preset").getFullPathName().toRawUTF8(), 0600), 0);

    // A blank stored name falls back to the file name.
    {
        // Blank is not the same as absent: the attribute is there but holds spaces, and it must
        // not produce an entry that looks empty in the list.
        auto xml = xmlOf (plainState);
        xml->setAttribute ("presetName", "   ");
        juce::MemoryBlock blank;
        juce::AudioProcessor::copyXmlToBinary (*xml, blank);
        ASSERT_TRUE (presets().getChildFile ("Blank Name.tb64preset").replaceWithData (blank.getData(), blank.getSize()));
    }

    juce::StringArray names;
    for (const auto& entry : tamborn64::listUserPresets())
    {
        names.add (entry.name);
        EXPECT_TRUE (entry.file.existsAsFile());
    }
    // The five saved names come back together with the three placed by hand, sorted by the name
    // shown and not by the file name.
    EXPECT_EQ (names.joinIntoString (","), "A,a,B,b,Blank Name,Crunch,Raw Name,Shout");
}

TEST_F (UserPresetTests, FilesOverOneMebibyteAreRefused)
{
    ASSERT_TRUE (presets().createDirectory().wasOk());
    auto block = stateWithDrive (4.0f);
    const auto limit = tamborn64::maximumPresetFileBytes;

    auto padded = block;
    // JUCE's block records the length of its text in its header, so the zeros after it are not
    // taken as part of the XML.
    padded.setSize (limit, true); // the state block followed by zeros: still a state
    const auto atLimit = presets().getChildFile ("At Limit.tb64preset");
    ASSERT_TRUE (atLimit.replaceWithData (padded.getData(), padded.getSize()));
    EXPECT_TRUE (tamborn64::isValidPresetFile (atLimit));

    // One byte more than the file just accepted, with the same state at its start, so size alone
    // makes the difference.
    padded.setSize (limit + 1, true);
    const auto over = presets().getChildFile ("Over.tb64preset");
    ASSERT_TRUE (over.replaceWithData (padded.getData(), padded.getSize()));
    EXPECT_FALSE (tamborn64::isValidPresetFile (over));
    juce::MemoryBlock data;
    EXPECT_FALSE (tamborn64::loadPresetFileData (over, data));
    EXPECT_TRUE (data.isEmpty());
    EXPECT_EQ (tamborn64::getPresetDisplayName (over), "");
}

TEST_F (UserPresetTests, SpecialFilesAreNeverReadAndNeverBlock)
{
    ASSERT_TRUE (presets().createDirectory().wasOk());
    const auto pipe = presets().getChildFile ("pipe.tb64preset");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    juce::MemoryBlock data;
    // A blocking open would wait here for a writer that never comes, and a folder holding such a
    // file would freeze the preset list.
    EXPECT_FALSE (tamborn64::loadPresetFileData (pipe, data)); // returns at once though no writer exists
    // This device never reaches an end of file, so reading until the end would not finish. It has
    // to be refused by its type before the first read.
    EXPECT_FALSE (tamborn64::loadStateTreeFromFile (juce::File ("/dev/zero")).isValid());
    EXPECT_FALSE (tamborn64::loadStateTreeFromFile (juce::File()).isValid());
    EXPECT_FALSE (tamborn64::loadStateTreeFromFile (presets()).isValid());
}

TEST_F (UserPresetTests, APresetLoadRestoresTheProcessorAndKeepsTheName)
{
    Tamborn64AudioProcessor processor;
    processor.setCurrentProgram (2);
    // Set after the program is chosen, so the saved state is program 2 with one value moved away
    // from it. The checks below can then tell a restored state from a program that was merely
    // selected again.
    testhelpers::setPlain (processor, "odDrive", 3.3f);
    const auto file = tamborn64::saveUserPreset ("Spongy Mine", stateOf (processor));
    ASSERT_NE (file, juce::File());

    Tamborn64AudioProcessor other;
    juce::MemoryBlock data;
    ASSERT_TRUE (tamborn64::loadPresetFileData (file, data));
    other.setStateInformation (data.getData(), (int) data.getSize());
    EXPECT_EQ (other.getCurrentProgram(), 2);
    // Compared with a small tolerance because the value passes through text and a float range on
    // its way back.
    EXPECT_NEAR (other.parameters.getRawParameterValue ("odDrive")->load(), 3.3f, 1.0e-5f);
    // Taking the state again shows that the processor kept the name it was given, so a host
    // session saved afterwards still carries it.
    auto xml = xmlOf (stateOf (other));
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Spongy Mine");
}

TEST_F (UserPresetTests, DeleteOnlyRemovesPresetFilesInsideThePresetsFolder)
{
    const auto inside = tamborn64::saveUserPreset ("Lead", stateWithDrive (4.0f));
    ASSERT_NE (inside, juce::File());

    const auto outside = home.folder().getChildFile ("Lead.tb64preset");
    // The same bytes under the same name, so the folder is the one thing that can make the delete
    // refuse it.
    ASSERT_TRUE (inside.copyFileTo (outside));
    const auto notes = presets().getChildFile ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("keep"));
    const auto folder = presets().getChildFile ("dir.tb64preset");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // The path is spelled through the presets folder but leads to its parent. Comparing the
    // beginning of the text would take it for a file inside.
    const auto sneaky = juce::File (presets().getFullPathName() + "/../Lead.tb64preset");
    // Puts a real file at that place, so that a refusal cannot be mistaken for the failure to
    // delete a missing file.
    ASSERT_TRUE (presets().getParentDirectory().getChildFile ("Lead.tb64preset").replaceWithText ("x"));

    EXPECT_FALSE (tamborn64::deleteUserPreset (outside));
    EXPECT_FALSE (tamborn64::deleteUserPreset (notes));
    EXPECT_FALSE (tamborn64::deleteUserPreset (folder));
    EXPECT_FALSE (tamborn64::deleteUserPreset (sneaky));
    // A missing file counts as a failed delete, not as one already done.
    EXPECT_FALSE (tamborn64::deleteUserPreset (presets().getChildFile ("Missing.tb64preset")));
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (notes.existsAsFile());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (presets().getParentDirectory().getChildFile ("Lead.tb64preset").existsAsFile());

    EXPECT_TRUE (tamborn64::deleteUserPreset (inside));
    EXPECT_FALSE (inside.exists());

    const auto upper = presets().getChildFile ("Loud.TB64PRESET");
    // The content is no preset, and the file can still be deleted. The place and the extension
    // decide, the latter in any case, so damaged presets can be removed too.
    ASSERT_TRUE (upper.replaceWithText ("x"));
    EXPECT_TRUE (tamborn64::deleteUserPreset (upper));
}

TEST_F (UserPresetTests, ASaveThatCannotWriteItsTemporaryFileKeepsTheOldPreset)
{
    const auto file = tamborn64::saveUserPreset ("Lead", stateWithDrive (4.0f));
    ASSERT_NE (file, juce::File());
    const auto oldBytes = bytesOf (file);

    // Whatever sits where the temporary file once had a fixed name is left alone: each save writes its own.
    const auto blocker = presets().getChildFile ("Lead.tb64preset.tmp");
    // The folder takes the name with ".tmp" added to the preset's own. A save that relied on this
    // one name would fail even without the size limit below.
    ASSERT_TRUE (blocker.getChildFile ("inside").create().wasOk());

    const auto newState = stateWithDrive (30.0f);
    {
        // The new state is prepared above, outside this scope, and the limit ends with the scope,
        // so the last save in this test runs without it.
        testhelpers::FileSizeLimit limit (1024); // less than any preset: the write fails part way
        EXPECT_EQ (tamborn64::saveUserPreset ("Lead", newState), juce::File());
    }
    EXPECT_EQ (bytesOf (file), oldBytes);
    EXPECT_TRUE (blocker.getChildFile ("inside").existsAsFile());
    // The blocking folder is the sole match, so the failed save has removed the partial file it
    // wrote.
    EXPECT_EQ (leftoverTemporaryFiles(), juce::StringArray ("Lead.tb64preset.tmp"));

    // The same call now succeeds with the blocking folder still in place, which shows that the
    // size limit caused the failure above.
    EXPECT_EQ (tamborn64::saveUserPreset ("Lead", newState), file);
    EXPECT_NE (bytesOf (file), oldBytes);
}

namespace
{
// A tiny tmpfs over the presets folder, so that a write really runs out of space.
struct SmallFileSystem
{
    // The folder has to exist before it can serve as a mount point. Mounting needs privileges the
    // test may not have, so the result is kept in a flag for the test to check instead of failing
    // here.
    explicit SmallFileSystem (const juce::File& where) : folder (where)
    {
        folder.createDirectory();
        mounted = mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") == 0;
    }
    // Unmounts only what was mounted. In the test this object is a local variable, so it is
    // destroyed before the fixture's temporary home, which could not remove a folder that is still
    // a mount point.
    ~SmallFileSystem()
    {
        if (mounted)
            umount (folder.getFullPathName().toRawUTF8());
    }
    // Fills the file system to the last byte.
    void fill() const
    {
        const int fd = open (folder.getChildFile ("filler").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0600);
        char chunk[512] = {};
        // Large writes fill most of the space and stop at the first one that fails. Single bytes
        // then use up any rest smaller than a chunk, so not even a tiny file finds room.
        while (write (fd, chunk, sizeof (chunk)) > 0) {}
        while (write (fd, chunk, 1) > 0) {}
        close (fd);
    }
    juce::File folder;
    // False until the mount succeeds, so an object that failed to mount leaves the file system as
    // it was.
    bool mounted = false;
};
} // namespace

TEST_F (UserPresetTests, ASaveOnAFullFileSystemFailsAndKeepsTheOldPresetByteIdentical)
{
    // Mounted before the first save: a mount hides whatever the folder held, so a preset saved
    // earlier would be out of sight.
    SmallFileSystem fs (presets());
    if (! fs.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";

    const auto file = tamborn64::saveUserPreset ("Lead", stateWithDrive (4.0f));
    ASSERT_NE (file, juce::File());
    const auto oldBytes = bytesOf (file);
    // Called after the first preset is stored, so there is an old file to protect when the space
    // runs out.
    fs.fill();

    EXPECT_EQ (tamborn64::saveUserPreset ("Lead", stateWithDrive (30.0f)), juce::File());
    EXPECT_EQ (bytesOf (file), oldBytes);
    // The temporary file has to be removed although nothing could be written to it; an empty
    // leftover would also show up here.
    EXPECT_TRUE (leftoverTemporaryFiles().isEmpty());
    // A new name has no old file to fall back on, so the failed save must leave nothing under it
    // that could later be listed.
    EXPECT_EQ (tamborn64::saveUserPreset ("Second", stateWithDrive (30.0f)), juce::File());
    EXPECT_FALSE (presets().getChildFile ("Second.tb64preset").exists());

    // Frees the space again. The same save then works, so the failures came from the full file
    // system and left no lasting damage.
    ASSERT_TRUE (presets().getChildFile ("filler").deleteFile());
    EXPECT_NE (tamborn64::saveUserPreset ("Lead", stateWithDrive (30.0f)), juce::File());
    EXPECT_NE (bytesOf (file), oldBytes);
}

namespace
{
// Every file under a folder, by path relative to it.
juce::StringArray everythingUnder (const juce::File& folder)
{
    // Paths are taken relative to the folder, so the result can be compared with fixed text
    // although the temporary home has a different path on each run. They are sorted because the
    // order in which a directory is read is not fixed.
    juce::StringArray paths;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        paths.add (f.getRelativePathFrom (folder));
    paths.sort (false);
    return paths;
}

// A file whose name is raw bytes, which JUCE's own file functions cannot name.
bool writeFileNamedByBytes (const juce::File& folder, const std::string& name, const juce::MemoryBlock& content)
{
    // Builds the path from raw bytes and goes through the system calls, since a juce::String holds
    // decoded characters and could not carry an invalid sequence unchanged.
    const auto path = std::string (folder.getFullPathName().toRawUTF8()) + "/" + name;
    const int fd = open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    // A short write counts as a failure, because a truncated preset would be skipped for its
    // content and the test would no longer be about its name.
    const bool ok = write (fd, content.getData(), content.getSize()) == (ssize_t) content.getSize();
    // The close comes first in the expression so that it runs even when the write has failed; the
    // other way round the descriptor would stay open.
    return close (fd) == 0 && ok;
}
} // namespace

TEST_F (UserPresetTests, NamesThatTheFrameworkWouldReadAsPathsStayInsideThePresetsFolder)
{
    // getChildFile read a leading '~' as the home folder: such a preset was written outside, never listed
    // and could not be deleted.
    for (auto name : { "~", "~root", "~/Lead", "~nobody/x", "..", "../../Lead", "a/../../b", "/etc/passwd", "\\\\server\\share" })
    {
        SCOPED_TRACE (name);
        const auto sanitised = tamborn64::sanitisePresetName (name);
        const auto file = tamborn64::saveUserPreset (name, stateWithDrive (4.0f));
        // A name of dots alone, such as "..", has nothing left after sanitising, so the save is
        // refused. "/etc/passwd" and the others keep some characters and become ordinary file
        // names.
        if (sanitised.isEmpty())
        {
            EXPECT_EQ (file, juce::File());
            continue;
        }
        ASSERT_NE (file, juce::File());
        // Catches a file written anywhere else, including outside the temporary home, where the
        // listing at the end of the loop could not see it.
        EXPECT_EQ (file.getParentDirectory(), presets());
        EXPECT_EQ (file.getFileName(), sanitised + ".tb64preset");
        EXPECT_TRUE (tamborn64::userPresetExists (name));
        const auto listed = tamborn64::listUserPresets();
        // Exactly one, because every round deletes its own preset. The list shows the name as
        // typed, with its tilde or slashes, although the file name differs.
        ASSERT_EQ (listed.size(), 1u);
        EXPECT_EQ (listed[0].name, juce::String (name));
        EXPECT_EQ (listed[0].file, file);
        EXPECT_TRUE (tamborn64::deleteUserPreset (file));
        // After the delete the three folders are all that is left, so no copy or temporary file
        // went astray elsewhere in the home.
        EXPECT_EQ (everythingUnder (home.folder()), juce::StringArray ({ ".config", ".config/Tamborn 64", ".config/Tamborn 64/Presets" }));
    }
}

TEST_F (UserPresetTests, SavesOfOneNameAtOnceEachWriteAWholeFileAndTheLastOneStands)
{
    // Two instances saving one name at once shared a fixed temporary file, so a half-written file could be
    // renamed into place while both reported success.
    constexpr int writers = 4, savesEach = 25;
    std::vector<juce::MemoryBlock> states;
    // Gives each writer a drive of its own, 2, 4, 6 and 8 dB, so the threads really compete with
    // different contents.
    for (int w = 0; w < writers; ++w)
        states.push_back (stateWithDrive (2.0f * (float) (w + 1)));
    // Saves once before the threads start, so the reader finds a complete file from its first
    // attempt and any failed read counts as an error.
    ASSERT_NE (tamborn64::saveUserPreset ("Lead", states[0]), juce::File());
    const auto file = presets().getChildFile ("Lead.tb64preset");

    // The threads count their failures in atomics and the main thread checks the totals after
    // joining, which keeps the assertions out of the threads.
    std::atomic<int> failedSaves { 0 }, badReads { 0 };
    std::atomic<bool> writing { true };
    std::thread reader ([&]
    {
        // Reads without a pause while the writers replace the file. A file that was missing or
        // half written for a moment between two saves would be counted as a bad read.
        while (writing.load())
        {
            juce::MemoryBlock data;
            if (! tamborn64::loadPresetFileData (file, data))
                ++badReads;
        }
    });
    std::vector<std::thread> threads;
    // The index is captured by value; by reference a thread could see the number after the loop
    // has moved on and take another writer's state.
    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&, w]
        {
            for (int i = 0; i < savesEach; ++i)
                if (tamborn64::saveUserPreset ("Lead", states[(size_t) w]) != file)
                    ++failedSaves;
        });
    // The writers are joined before the flag is cleared, so the reader covers all 100 saves. The
    // flag has to be cleared before the reader is joined, or its loop would never end.
    for (auto& t : threads)
        t.join();
    writing = false;
    reader.join();

    EXPECT_EQ (failedSaves.load(), 0);
    EXPECT_EQ (badReads.load(), 0);
    EXPECT_TRUE (leftoverTemporaryFiles().isEmpty());
    // Which writer came last is left open, since the scheduling decides it. What has to hold is
    // that the file is one complete state.
    auto xml = xmlOf (bytesOf (file));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 91);
}

TEST_F (UserPresetTests, ASaveWhoseFileHoldsAnotherPresetKeepsItAndNamesItUnlessToldToReplaceIt)
{
    // "Clean/Bright" and "Clean:Bright" share "Clean_Bright.tb64preset"; the second save replaced the first.
    const auto first = tamborn64::saveUserPreset ("Clean/Bright", stateWithDrive (4.0f));
    ASSERT_NE (first, juce::File());
    const auto firstBytes = bytesOf (first);

    // Filled beforehand to show that every save below overwrites it, with the name of the preset
    // in the way or with an empty string when there is none.
    juce::String other = "stale";
    EXPECT_EQ (tamborn64::saveUserPreset ("Clean:Bright", stateWithDrive (20.0f), tamborn64::OtherPresetInFile::keep, &other), juce::File());
    // The name reported is the one stored in the file, not the file name, so that a question to
    // the user can show it as it was typed.
    EXPECT_EQ (other, "Clean/Bright");
    EXPECT_EQ (tamborn64::saveUserPreset ("Clean:Bright", stateWithDrive (20.0f)), juce::File()); // keep is the default
    EXPECT_EQ (bytesOf (first), firstBytes);
    EXPECT_TRUE (leftoverTemporaryFiles().isEmpty());

    // The same name is replaced without a question, as it always was (the dialog asks about that one).
    EXPECT_EQ (tamborn64::saveUserPreset ("  Clean/Bright ", stateWithDrive (8.0f), tamborn64::OtherPresetInFile::keep, &other), first);
    // Trimming comes before the comparison, so the spaces around the typed name do not make it a
    // different preset.
    EXPECT_EQ (other, "");

    EXPECT_EQ (tamborn64::saveUserPreset ("Clean:Bright", stateWithDrive (20.0f), tamborn64::OtherPresetInFile::replace, &other), first);
    EXPECT_EQ (other, "");
    // The file is the same but now belongs to the new name, and "Clean/Bright" is no longer stored
    // anywhere.
    EXPECT_EQ (tamborn64::getPresetDisplayName (first), "Clean:Bright");

    // A file without a stored name is the preset listed under its file name; a file that is no preset holds
    // nothing to keep.
    const auto plainState = stateWithDrive (5.0f);
    ASSERT_TRUE (presets().getChildFile ("Raw_Name.tb64preset").replaceWithData (plainState.getData(), plainState.getSize()));
    // "Raw:Name" sanitises to "Raw_Name" and so lands on the file above. The typed name is
    // compared with the name that file is listed under, and they differ, so the save is refused.
    EXPECT_EQ (tamborn64::saveUserPreset ("Raw:Name", plainState, tamborn64::OtherPresetInFile::keep, &other), juce::File());
    EXPECT_EQ (other, "Raw_Name");
    EXPECT_NE (tamborn64::saveUserPreset ("Raw_Name", plainState), juce::File());
    // Has the right extension but no state inside, so there is no preset name to report and the
    // save may replace it without asking.
    ASSERT_TRUE (presets().getChildFile ("Junk_File.tb64preset").replaceWithText ("not a preset"));
    EXPECT_NE (tamborn64::saveUserPreset ("Junk:File", plainState, tamborn64::OtherPresetInFile::keep, &other), juce::File());
    EXPECT_EQ (other, "");
}

TEST_F (UserPresetTests, DeleteTellsFoldersApartThatDifferOnlyInCase)
{
    // On Linux "presets" is another folder than "Presets"; deleting compared them ignoring case.
    ASSERT_NE (tamborn64::saveUserPreset ("Lead", stateWithDrive (4.0f)), juce::File());
    for (auto folderName : { "presets", "PRESETS" })
    {
        const auto other = presets().getSiblingFile (folderName).getChildFile ("Lead.tb64preset");
        ASSERT_TRUE (other.getParentDirectory().createDirectory().wasOk());
        // A true preset under its usual file name, so the folder's spelling is the one reason left
        // to refuse the delete.
        ASSERT_TRUE (presets().getChildFile ("Lead.tb64preset").copyFileTo (other));
        EXPECT_FALSE (tamborn64::deleteUserPreset (other)) << folderName;
        EXPECT_TRUE (other.existsAsFile()) << folderName;
    }
    // The same file name inside the real folder can be deleted, so the refusals above do depend on
    // the folder.
    EXPECT_TRUE (tamborn64::deleteUserPreset (presets().getChildFile ("Lead.tb64preset")));
}

TEST_F (UserPresetTests, HostileFilesInThePresetsFolderAreNeitherListedNorLoadedAndTheOthersStay)
{
    // The one good preset in the folder. It has to stay listed however badly its neighbours are
    // formed.
    ASSERT_NE (tamborn64::saveUserPreset ("Keeper", stateWithDrive (4.0f)), juce::File());

    const auto blockOf = testhelpers::stateBlockFromText;
    std::string nested = "<Tamborn64State><a b=x \"";
    // Grows to at least 921600 bytes, which is still under a mebibyte of 1048576, so its size is
    // not what refuses it. It holds some 307000 opening tags and no closing one, and a parser that
    // calls itself for each level would run out of stack.
    while (nested.size() < 900 * 1024)
        nested += "<b>";
    nested += "\"";
    const std::vector<std::pair<const char*, juce::MemoryBlock>> files {
        { "Continuation.tb64preset", blockOf ("\xc1" + std::string (64, '\x81')) },
        { "Nested.tb64preset", blockOf (nested) },                                            // 900 KB
        { "Instruction.tb64preset", blockOf ("<Tamborn64State><?a?>b</Tamborn64State>") },
        { "Reference.tb64preset", blockOf ("<Tamborn64State presetName=\"&#x") },
        { "OnlyAMark.tb64preset", juce::MemoryBlock ("\xef\xbb\xbf", 3) },
    };
    for (const auto& [name, content] : files)
        ASSERT_TRUE (presets().getChildFile (name).replaceWithData (content.getData(), content.getSize())) << name;

    // Names that are not UTF-8: the framework's directory iterator sized a name by its decoded characters and
    // copied its bytes, so a name with an overlong NUL overran the buffer.
    const auto valid = stateWithDrive (6.0f);
    // The content of these three is valid, so their names are the one reason to leave them out: an
    // overlong form of NUL, a lead byte followed by far more continuation bytes than it takes, and
    // a single Latin-1 letter.
    ASSERT_TRUE (writeFileNamedByBytes (presets(), "a\xc0\x80" + std::string (64, 'b') + ".tb64preset", valid));
    ASSERT_TRUE (writeFileNamedByBytes (presets(), "\xc1" + std::string (64, '\x81') + ".tb64preset", valid));
    ASSERT_TRUE (writeFileNamedByBytes (presets(), "Caf\xe9.tb64preset", valid));

    const auto listed = tamborn64::listUserPresets();
    // Checked before the first element is used, and exact, so a hostile file that slipped into the
    // list would fail the test here.
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].name, "Keeper");
    // The files are also opened directly, without going through the list, since a load has to
    // refuse them by itself. A refused file yields an empty display name instead of falling back
    // to its file name.
    for (const auto& [name, content] : files)
    {
        juce::MemoryBlock data;
        EXPECT_FALSE (tamborn64::loadPresetFileData (presets().getChildFile (name), data)) << name;
        EXPECT_EQ (tamborn64::getPresetDisplayName (presets().getChildFile (name)), "") << name;
    }
}
