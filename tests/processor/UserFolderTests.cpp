// The per-user folder: where it is, that looking it up creates nothing, and that the standalone's settings
// file lives in it.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "processor/UserFolder.h"

#include <sys/stat.h>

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

namespace
{
// What the framework itself writes as the standalone's settings: an audio set-up as XML and the last state.
void writeFrameworkSettings (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (file, options);
    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    setup->setAttribute ("deviceType", "ALSA");
    setup->setAttribute ("audioDeviceRate", 48000);
    settings.setValue ("audioSetup", setup.get());
    settings.setValue ("shouldMuteInput", true);
    juce::MemoryBlock state;
    for (int i = 0; i < 3000; ++i)
        state.append ("state \x01\xff\x80 ", 11);
    settings.setValue ("filterState", state.toBase64Encoding());
    ASSERT_TRUE (settings.saveIfNeeded());
}
} // namespace

TEST (UserFolderTests, SettingsTheFrameworkWroteAreKeptAndAnythingElseIsSetAsideBeforeItsParserSeesIt)
{
    testhelpers::TemporaryHome home;
    const auto file = tamborn64::standaloneSettingsOptions().getDefaultFile();
    const auto aside = file.getSiblingFile ("Tamborn 64.settings.unreadable");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    EXPECT_FALSE (tamborn64::setAsideUnreadableSettingsFile (file)); // none there
    writeFrameworkSettings (file);
    const auto written = file.loadFileAsString();
    EXPECT_FALSE (tamborn64::setAsideUnreadableSettingsFile (file));
    EXPECT_EQ (file.loadFileAsString(), written);
    {
        juce::PropertiesFile settings (file, juce::PropertiesFile::Options());
        EXPECT_TRUE (settings.getBoolValue ("shouldMuteInput"));
        EXPECT_EQ (settings.getXmlValue ("audioSetup")->getStringAttribute ("deviceType"), "ALSA");
    }

    // Texts the framework's parser overruns, recurses on without end or loops on, and others it never writes.
    std::string deep = "<PROPERTIES><a b=x \"";
    for (int i = 0; i < 50000; ++i)
        deep += "<b>";
    deep += "\"";
    const std::string cases[] {
        std::string ("<PROPERTIES><VALUE name=\"a\" val=\"\xc1") + std::string (64, '\x81') + "\"/></PROPERTIES>",
        deep,
        "<PROPERTIES><?a?>b</PROPERTIES>",
        "<PROPERTIES><VALUE name=\"a\" val=\"&#x",
        "\xef\xbb\xbf",
        "<OTHER/>",
        "PROP\x05\x00\x00\x00garbage",
        "",
    };
    for (const auto& text : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (text.data(), (int) std::min<size_t> (text.size(), 24)));
        aside.deleteFile();
        ASSERT_TRUE (text.empty() ? file.create().wasOk() : file.replaceWithData (text.data(), text.size()));
        EXPECT_TRUE (tamborn64::setAsideUnreadableSettingsFile (file));
        EXPECT_FALSE (file.exists());
        juce::MemoryBlock kept;
        ASSERT_TRUE (aside.loadFileAsData (kept));
        EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), text);
    }

    // A FIFO in its place would block the framework's read for ever: it is moved aside unread.
    aside.deleteFile();
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (tamborn64::setAsideUnreadableSettingsFile (file));
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (aside.exists());
}
