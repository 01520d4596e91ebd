// The UI preferences file in a temporary HOME: exact bytes written, reader rules, failed saves.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/UiPreferences.h"

#include <sys/stat.h>

namespace prefs = tamborn64::prefs::UiPreferences;

namespace
{
// Reads the file raw, so line endings and marks are compared as stored. A file that cannot be read
// gives an empty block, which then fails the comparison.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}
} // namespace

TEST (UiPreferencesTests, SavingOneHundredPercentWritesExactlyTheKeyTheValueAndCrLf)
{
    // Declared before any call that looks up the folder, and kept for the whole test, so that the
    // paths resolve inside the temporary home.
    testhelpers::TemporaryHome home;
    ASSERT_TRUE (prefs::saveUiScale (prefs::percent100));
    const auto file = home.folder().getChildFile (".config/Tamborn 64/ui-preferences.txt");
    EXPECT_EQ (prefs::getPreferencesFile(), file);
    const char expected[] = "uiScalePercent = 100\r\n";
    const auto data = bytesOf (file);
    // 14 characters of key, 3 for the spaced sign, 3 digits and 2 for the line ending make 22. The
    // array has a 23rd byte, its terminating NUL, which must not reach the file.
    ASSERT_EQ (data.getSize(), 22u);
    EXPECT_EQ (std::memcmp (data.getData(), expected, 22), 0);
    EXPECT_FALSE (file.getSiblingFile ("ui-preferences.txt.tmp").exists());
}

TEST (UiPreferencesTests, EveryScaleSavedReadsBackTheSame)
{
    testhelpers::TemporaryHome home;
    EXPECT_EQ (prefs::loadUiScale(), prefs::percent100); // no file yet
    EXPECT_FALSE (prefs::getSettingsFolder().exists());  // reading creates nothing
    // 100 comes last, written over a stored 125, so that reading it back differs from the default
    // for a missing file checked above.
    for (auto scale : { prefs::percent75, prefs::percent85, prefs::percent125, prefs::percent100 })
    {
        ASSERT_TRUE (prefs::saveUiScale (scale));
        EXPECT_EQ (prefs::loadUiScale(), scale);
    }
}

TEST (UiPreferencesTests, ReaderTakesTheFirstLineWithTheKeyAndFallsBackToOneHundred)
{
    struct Case { const char* what; const char* text; prefs::UiScale expected; };
    // The cases pin down the reader's rules. The key is matched by case at the start of a line,
    // after any indent, and may run on into a longer word. The first line that matches decides
    // alone: with "uiScalePercent = 90" before "uiScalePercent = 75" the result is 100, not 75.
    // The value must be exactly one of the four spellings, so "075" is refused although it equals
    // 75 as a number.
    const Case cases[] {
        { "written form 75", "uiScalePercent = 75\r\n", prefs::percent75 },
        { "written form 85", "uiScalePercent = 85\r\n", prefs::percent85 },
        { "written form 125", "uiScalePercent = 125\r\n", prefs::percent125 },
        { "no spaces around the sign", "uiScalePercent=125", prefs::percent125 },
        { "line feed only", "uiScalePercent = 85\n", prefs::percent85 },
        { "comments and blank lines first", "# my settings\r\n\r\nother = 1\r\nuiScalePercent = 75\r\n", prefs::percent75 },
        { "indented key", "   uiScalePercent = 125", prefs::percent125 },
        { "longer key still matches", "uiScalePercentage = 85", prefs::percent85 },
        { "first matching line has no sign", "uiScalePercent 125\nuiScalePercent = 75\n", prefs::percent100 },
        { "first matching line is unusable", "uiScalePercent = 90\nuiScalePercent = 75\n", prefs::percent100 },
        { "value 90", "uiScalePercent = 90", prefs::percent100 },
        { "leading zero", "uiScalePercent = 075", prefs::percent100 },
        { "percent sign", "uiScalePercent = 75%", prefs::percent100 },
        { "word", "uiScalePercent = large", prefs::percent100 },
        { "nothing after the sign", "uiScalePercent =", prefs::percent100 },
        { "key in other case", "UISCALEPERCENT = 75", prefs::percent100 },
        { "no key", "scale = 75", prefs::percent100 },
        { "only whitespace", " \r\n\t ", prefs::percent100 },
        { "empty", "", prefs::percent100 },
    };

    testhelpers::TemporaryHome home;
    // Looking up or reading the preferences creates no folder, so the test has to make it before
    // it can place files there.
    ASSERT_TRUE (prefs::getSettingsFolder().createDirectory().wasOk());
    for (const auto& c : cases)
    {
        // JUCE's replaceWithData deletes the file when given zero bytes, so in the "empty" case
        // the load sees a missing file and the text parser below sees the empty text.
        ASSERT_TRUE (prefs::getPreferencesFile().replaceWithData (c.text, std::strlen (c.text)));
        EXPECT_EQ (prefs::loadUiScale(), c.expected) << c.what;
        // The same text goes straight to the parser, so a failure here points at the rules and a
        // failure in the load alone points at the file reading.
        EXPECT_EQ (prefs::uiScaleFromText (c.text), c.expected) << c.what;
    }
}

TEST (UiPreferencesTests, SpecialFilesReadAsOneHundredWithoutBlocking)
{
    testhelpers::TemporaryHome home;
    ASSERT_TRUE (prefs::getSettingsFolder().createDirectory().wasOk());
    // Opening a FIFO for plain reading waits until some process opens it for writing. None does
    // here, so a reader that did not check the file type would hang the test.
    ASSERT_EQ (mkfifo (prefs::getPreferencesFile().getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (prefs::loadUiScale(), prefs::percent100);
}

TEST (UiPreferencesTests, AFailedSaveKeepsThePreviousFileAndReportsFailure)
{
    testhelpers::TemporaryHome home;
    ASSERT_TRUE (prefs::saveUiScale (prefs::percent85));
    const auto before = bytesOf (prefs::getPreferencesFile());
    // Whatever sits where the temporary file once had a fixed name is left alone: each save writes its own.
    const auto blocker = prefs::getSettingsFolder().getChildFile ("ui-preferences.txt.tmp");
    // Creating the inner file also creates its parents, so the .tmp name becomes a folder that is
    // not empty and that no rename or simple delete could clear away.
    ASSERT_TRUE (blocker.getChildFile ("inside").create().wasOk());

    {
        // The line to be written takes 22 bytes, so it cannot fit in 8. The limit is held in a
        // scope of its own so that it ends before the later save, which must succeed.
        testhelpers::FileSizeLimit limit (8); // the write fails part way
        EXPECT_FALSE (prefs::saveUiScale (prefs::percent125));
    }
    EXPECT_EQ (bytesOf (prefs::getPreferencesFile()), before);
    EXPECT_EQ (prefs::loadUiScale(), prefs::percent85);
    EXPECT_TRUE (blocker.getChildFile ("inside").existsAsFile());
    // The one match is the blocking folder itself; a second would be the temporary file left
    // behind by the failed save.
    EXPECT_EQ (prefs::getSettingsFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*.tmp").size(), 1);

    EXPECT_TRUE (prefs::saveUiScale (prefs::percent125));
    EXPECT_EQ (prefs::loadUiScale(), prefs::percent125);
}

TEST (UiPreferencesTests, ASaveOverAFolderOfThatNameFails)
{
    testhelpers::TemporaryHome home;
    // This makes a folder, with a file in it, under the very name of the preferences file. A file
    // cannot be renamed over a folder, so the save has to fail and leave the content alone.
    ASSERT_TRUE (prefs::getPreferencesFile().getChildFile ("keep").create().wasOk());
    EXPECT_FALSE (prefs::saveUiScale (prefs::percent75));
    EXPECT_TRUE (prefs::getPreferencesFile().getChildFile ("keep").existsAsFile());
    EXPECT_EQ (prefs::loadUiScale(), prefs::percent100);
    EXPECT_FALSE (prefs::getPreferencesFile().getSiblingFile ("ui-preferences.txt.tmp").exists());
}

TEST (UiPreferencesTests, PercentagesAndLabelsMapToTheFourScales)
{
    struct Case { prefs::UiScale scale; int percent; const char* label; };
    const Case cases[] { { prefs::percent75, 75, "75%" }, { prefs::percent85, 85, "85%" },
                         { prefs::percent100, 100, "100%" }, { prefs::percent125, 125, "125%" } };
    // Checked first because the loop uses the scale's numeric value as an index into these labels.
    // The order of the enumerators and that of the labels therefore have to be changed together.
    ASSERT_EQ (prefs::uiScaleChoiceLabels().size(), 4);
    for (const auto& c : cases)
    {
        EXPECT_EQ (prefs::percentFromUiScale (c.scale), c.percent);
        EXPECT_EQ (prefs::uiScaleFromPercent (c.percent), c.scale);
        EXPECT_EQ (prefs::uiScaleChoiceLabels()[(int) c.scale], c.label);
    }
    // Values outside the enumeration can come from a cast, as here, and fall back to 100 instead
    // of indexing past a table.
    EXPECT_EQ (prefs::percentFromUiScale ((prefs::UiScale) 7), 100);
    EXPECT_EQ (prefs::percentFromUiScale ((prefs::UiScale) -1), 100);
    for (int other : { 0, 90, 100, 150, -75 })
        EXPECT_EQ (prefs::uiScaleFromPercent (other), prefs::percent100) << other;
}

TEST (UiPreferencesTests, AFileAnEditorSavedWithAByteOrderMarkOrAccentsStillReads)
{
    struct Case { const char* what; std::string bytes; prefs::UiScale expected; };
    // The second case holds NUL bytes, so its length is given: a 2-byte mark and 17 characters of
    // 2 bytes make 36. Literals are split where the next character would be taken into the escape,
    // as in "\0" "5", which would otherwise be the single byte \05.
    const Case cases[] {
        { "UTF-8 with a byte-order mark", "\xef\xbb\xbfuiScalePercent = 125\r\n", prefs::percent125 },
        { "UTF-16 little-endian with a byte-order mark",
          std::string ("\xff\xfeu\0i\0S\0c\0a\0l\0e\0P\0e\0r\0c\0e\0n\0t\0=\0" "8\0" "5\0", 36), prefs::percent85 },
        { "a Latin-1 comment line first", "# Gr\xf6\xdf" "e\r\nuiScalePercent = 75\r\n", prefs::percent75 },
    };
    testhelpers::TemporaryHome home;
    ASSERT_TRUE (prefs::getSettingsFolder().createDirectory().wasOk());
    for (const auto& c : cases)
    {
        ASSERT_TRUE (prefs::getPreferencesFile().replaceWithData (c.bytes.data(), c.bytes.size()));
        EXPECT_EQ (prefs::loadUiScale(), c.expected) << c.what;
    }
}

TEST (UiPreferencesTests, FilesOfMarksAndStrayBytesReadWithinTheirBytes)
{
    // A file holding only a byte-order mark made the framework read one byte past it.
    struct Case { const char* what; std::string bytes; prefs::UiScale expected; };
    // Lengths are spelled out where the bytes contain NULs. The big-endian case has 2 + 34 bytes
    // and one odd byte, 37 in all, and still gives 75 because the stray byte is dropped. In the
    // last case the text ends after "uiScalePercent = 1", so the value is 1 and gives 100; joining
    // the parts across the NUL would wrongly give 125.
    const Case cases[] {
        { "only a UTF-8 byte-order mark", "\xef\xbb\xbf", prefs::percent100 },
        { "only a UTF-16 little-endian mark", "\xff\xfe", prefs::percent100 },
        { "only a UTF-16 big-endian mark", "\xfe\xff", prefs::percent100 },
        { "UTF-16 with an odd byte at the end", std::string ("\xfe\xff\0u\0i\0S\0c\0a\0l\0e\0P\0e\0r\0c\0e\0n\0t\0=\0" "7\0" "5\x01", 37), prefs::percent75 },
        { "UTF-16 with a lone surrogate", std::string ("\xff\xfe\x00\xd8=\0", 6), prefs::percent100 },
        { "one byte", "\xff", prefs::percent100 },
        { "a lead byte cut short", "uiScalePercent = 85\n\xf0", prefs::percent85 },
        { "more continuation bytes than the lead takes", "\xc1" + std::string (64, '\x81'), prefs::percent100 },
        { "a NUL ends the text", std::string ("uiScalePercent = 1\0" "25", 21), prefs::percent100 },
    };
    testhelpers::TemporaryHome home;
    ASSERT_TRUE (prefs::getSettingsFolder().createDirectory().wasOk());
    for (const auto& c : cases)
    {
        // The size comes from the string and not from strlen, so the bytes after an embedded NUL
        // reach the file too.
        ASSERT_TRUE (prefs::getPreferencesFile().replaceWithData (c.bytes.data(), c.bytes.size()));
        EXPECT_EQ (prefs::loadUiScale(), c.expected) << c.what;
    }
}
