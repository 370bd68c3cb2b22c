/*
 * Exercises loading, saving and recovery of the application's settings file on the real file
 * system. Configuring reads the file and returns the language; a file that cannot be used is
 * renamed beside the original, and a notice waits to be taken once. Saves go through a checked
 * writer that reports failure and leaves the old file alone. The properties are global state, so
 * the fixture closes them and deletes the folder around each test.
 */
#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/CheckedFileWriter.h"
#include "protocol/support/Constants.h"
#include "protocol/support/SettingsFile.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using strumwell::test::FileSizeLimit;

namespace
{
// A name of its own gives the tests their own folder under .config, which they delete recursively.
const juce::String appName ("StrumwellSettingsTest");

juce::File settingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".config/" + appName + "/" + appName + ".settings");
}

struct SettingsFileTest : ::testing::Test
{
    void SetUp() override
    {
        // Closing can save pending settings, so it comes before the delete; the other way round it
        // could write a file back into the emptied folder.
        closeApplicationProperties();
        settingsFile().getParentDirectory().deleteRecursively();
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory().wasOk());
    }
    void TearDown() override
    {
        // The reporter may hold a reference to a local of the finished test, and closing may save
        // and report. It is therefore removed before the close.
        setSettingsProblemReporter ({});
        closeApplicationProperties();
        // Drains a notice nobody took, so that it does not show up in the next test.
        takeSettingsNotice();
        settingsFile().getParentDirectory().deleteRecursively();
    }

    // The files beside the settings file whose names mark them as set aside.
    static juce::Array<juce::File> keptAside()
    {
        return settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.damaged-*");
    }
};

// Both values differ from the defaults the tests expect, "en" and true, so reading "ja" and false
// proves the file was used.
const char* const goodText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                             "  <VALUE name=\"language\" val=\"ja\"/>\n  <VALUE name=\"notifyNewApp\" val=\"0\"/>\n</PROPERTIES>\n";
} // namespace

// Each damaged form is kept aside as it was, the user is told where, and defaults are used.
TEST_F (SettingsFileTest, ADamagedFileIsKeptAsideAndTold)
{
    const std::string good (goodText);
    // Cutting at 70 bytes ends inside the first VALUE's name attribute. The garbage has an
    // explicit length of 11 because it contains a zero byte. The large row is well-formed XML with
    // 5 MiB of spaces, so its size is the reason it is refused.
    const struct
    {
        const char* name;
        std::string content;
        const char* special; // "fifo", "device": not a regular file
    } cases[] = {
        { "cut short", good.substr (0, 70), nullptr },
        { "binary garbage", std::string ("\x01\xff\x00\x13garbage", 11), nullptr },
        { "empty", std::string(), nullptr },
        { "another root", "<?xml version=\"1.0\"?><SETTINGS><VALUE name=\"language\" val=\"ja\"/></SETTINGS>", nullptr },
        { "too large", "<PROPERTIES>" + std::string (5 << 20, ' ') + "</PROPERTIES>", nullptr },
        { "a FIFO", {}, "fifo" },
        { "a link to a device", {}, "device" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each row needs an empty folder and closed properties, so the fixture's steps are run by
        // hand for every row, besides the runs the framework makes.
        SetUp();
        const auto file = settingsFile();
        if (c.special == nullptr)
            ASSERT_TRUE (CheckedFileWriter::writeData (file, c.content.data(), c.content.size()).wasOk());
        else if (std::string (c.special) == "fifo")
            ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
        else
            ASSERT_EQ (symlink ("/dev/zero", file.getFullPathName().toRawUTF8()), 0);

        EXPECT_EQ (configureApplicationProperties (appName), "en") << "defaults";
        const auto aside = keptAside();
        ASSERT_EQ (aside.size(), 1);
        EXPECT_TRUE (aside[0].getFileName().startsWith (file.getFileName() + ".damaged-20"));
        if (c.special == nullptr)
        {
            juce::MemoryBlock kept;
            ASSERT_TRUE (aside[0].loadFileAsData (kept));
            EXPECT_TRUE (kept.matches (c.content.data(), c.content.size())) << "kept as it was";
        }
        else
        {
            struct stat info {};
            // lstat looks at the link itself; stat would follow it and describe the device
            // instead.
            ASSERT_EQ (lstat (aside[0].getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_TRUE (S_ISFIFO (info.st_mode) || S_ISLNK (info.st_mode)) << "moved as it is, never opened";
        }
        const auto notice = takeSettingsNotice();
        EXPECT_TRUE (notice.contains (aside[0].getFullPathName())) << notice;
        EXPECT_EQ (takeSettingsNotice(), juce::String()) << "told once";

        // The new file is a good one of its own.
        closeApplicationProperties();
        // Closing has written a fresh file. Configuring again must accept it, with no second file
        // set aside and no new notice.
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (configureApplicationProperties (appName), "en");
        EXPECT_EQ (keptAside().size(), 1);
        EXPECT_EQ (takeSettingsNotice(), juce::String());
        TearDown();
    }

    // A good file is read and left as it is.
    SetUp();
    ASSERT_TRUE (CheckedFileWriter::writeText (settingsFile(), goodText).wasOk());
    EXPECT_EQ (configureApplicationProperties (appName), "ja");
    EXPECT_FALSE (getApplicationProperties().getUserSettings()->getBoolValue ("notifyNewApp", true));
    EXPECT_EQ (takeSettingsNotice(), juce::String());
    EXPECT_EQ (keptAside().size(), 0);
}

TEST_F (SettingsFileTest, AFailedSaveIsReportedAndKeepsTheOldFile)
{
    ASSERT_TRUE (CheckedFileWriter::writeText (settingsFile(), goodText).wasOk());
    configureApplicationProperties (appName);
    juce::StringArray told;
    setSettingsProblemReporter ([&told] (const juce::String& message) { told.add (message); });

    auto* settings = getApplicationProperties().getUserSettings();
    // The value alone is 200 characters, so the settings cannot fit in the 100-byte limit set
    // below.
    settings->setValue ("newsWindow", juce::String::repeatedString ("wide ", 40));
    juce::Result saved = juce::Result::ok();
    {
        // The limit lives in its own block so that it is gone before the close below, whose save
        // must succeed.
        const FileSizeLimit limit (100);
        saved = saveApplicationSettings();
    }
    EXPECT_TRUE (saved.failed());
    ASSERT_EQ (told.size(), 1);
    EXPECT_TRUE (told[0].startsWith ("The settings could not be saved: ")) << told[0];
    EXPECT_TRUE (told[0].contains (settingsFile().getFullPathName()));
    EXPECT_EQ (settingsFile().loadFileAsString(), goodText) << "the file on disk is as it was";
    EXPECT_TRUE (settings->needsToBeSaved()) << "saved again later";

    // JUCE's own writer never runs: closing saves through the checked writer, and JUCE reads it.
    closeApplicationProperties();
    // Still the one message from the failed save: the save on closing reported nothing.
    EXPECT_EQ (told.size(), 1);
    juce::PropertiesFile::Options options;
    options.applicationName = appName;
    options.filenameSuffix = "settings";
    // These options lead JUCE to the same path as settingsFile(), so its own reader checks what
    // the checked writer produced.
    options.folderName = ".config/" + appName;
    juce::PropertiesFile reread (options);
    EXPECT_TRUE (reread.isValidFile());
    EXPECT_EQ (reread.getValue ("newsWindow"), juce::String::repeatedString ("wide ", 40));
    EXPECT_EQ (reread.getValue (SettingsKeys::language), "ja");
}

TEST (SettingsFileFormat, WhatIsWrittenReadsBackAsJuceReadsIt)
{
    juce::StringPairArray values;
    values.set ("language", "ja");
    // Quotes, angle brackets and the ampersand have to be escaped in an XML attribute and restored
    // on reading.
    values.set ("quoted", "a \"b\" <c> & d");
    values.set ("window", "<BOUNDS x=\"1\" y=\"2\"/>"); // kept as XML, as JUCE keeps it
    values.set (juce::String::fromUTF8 (u8"ギター"), juce::String::fromUTF8 (u8"値"));
    const auto text = SettingsFile::toXml (values);
    juce::StringPairArray read;
    ASSERT_TRUE (SettingsFile::parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), read));
    EXPECT_EQ (read, values);
    juce::StringPairArray none;
    // Rejected are an empty text, an unclosed root, a well-formed document with another root, and
    // plain text.
    for (const char* bad : { "", "<PROPERTIES>", "<OTHER/>", "not xml at all" })
        EXPECT_FALSE (SettingsFile::parse (bad, strlen (bad), none)) << bad;
}
