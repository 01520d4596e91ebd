// The per-user folder: where it is, that looking it up creates nothing, and that the standalone's settings
// file lives in it.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/UserFolder.h"

TEST (UserFolderTests, TheFolderIsTamborn64UnderTheUsersConfigFolderAndIsNotCreatedByTheLookup)
{
    testhelpers::TemporaryHome home;
    const auto folder = tamborn64::getUserDataFolder();
    EXPECT_EQ (folder, home.folder().getChildFile (".config/Tamborn 64"));
    EXPECT_FALSE (folder.exists());
}

TEST (UserFolderTests, TheStandaloneSettingsFileLivesInThatFolder)
{
    testhelpers::TemporaryHome home;
    EXPECT_EQ (tamborn64::standaloneSettingsOptions().getDefaultFile(),
               home.folder().getChildFile (".config/Tamborn 64/Tamborn 64.settings"));
    // Where the framework's own standalone shell kept it on this system.
    EXPECT_EQ (tamborn64::previousStandaloneSettingsFile(), home.folder().getChildFile (".config/Tamborn 64.settings"));
    EXPECT_FALSE (tamborn64::getUserDataFolder().exists());
}

TEST (UserFolderTests, AnAtomicReplaceWritesExactlyTheBytesAndLeavesNoTemporaryFile)
{
    testhelpers::TemporaryHome home;
    const auto target = home.folder().getChildFile ("file.bin");
    ASSERT_TRUE (target.replaceWithText ("old content"));
    const char bytes[] = { 'n', 'e', 'w', '\0', '\r', '\n' };
    ASSERT_TRUE (tamborn64::replaceFileAtomically (target, bytes, sizeof (bytes)));
    juce::MemoryBlock data;
    ASSERT_TRUE (tamborn64::readRegularFile (target, data, 1024));
    EXPECT_EQ (data, juce::MemoryBlock (bytes, sizeof (bytes)));
    EXPECT_FALSE (target.getSiblingFile ("file.bin.tmp").exists());

    // Reading refuses a file over the limit, an empty file and a missing one.
    EXPECT_FALSE (tamborn64::readRegularFile (target, data, sizeof (bytes) - 1));
    EXPECT_TRUE (data.isEmpty());
    ASSERT_TRUE (tamborn64::replaceFileAtomically (target, nullptr, 0));
    EXPECT_FALSE (tamborn64::readRegularFile (target, data, 1024));
    EXPECT_FALSE (tamborn64::readRegularFile (home.folder().getChildFile ("missing"), data, 1024));

    // A target in a folder that does not exist cannot be written.
    EXPECT_FALSE (tamborn64::replaceFileAtomically (home.folder().getChildFile ("no/such/file"), bytes, sizeof (bytes)));
}
