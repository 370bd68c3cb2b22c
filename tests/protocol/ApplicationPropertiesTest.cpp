/*
 * Checks where settings and documents are kept and how the stored language chooses the
 * translation, all under a temporary home folder. Each test takes its own application name and
 * thus its own settings file. Properties, translation and resources variable are process-wide, so
 * the fixture resets them after each test.
 */
#include "platform/ResourcesFolder.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/Constants.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::File home()
{
    return juce::File (juce::String::fromUTF8 (std::getenv ("HOME")));
}

struct ApplicationPropertiesTest : ::testing::Test
{
    // Runs after a failed ASSERT as well, so no test leaves an open settings file or a translation
    // to the next. With null mappings, translate returns its argument unchanged.
    void TearDown() override
    {
        closeApplicationProperties();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        unsetenv (platform::resourcesFolderVariable);
    }
};
} // namespace

TEST_F (ApplicationPropertiesTest, SettingsFileAndDocumentsFolderLiveUnderTheTestHome)
{
    ASSERT_TRUE (home().isDirectory());
    EXPECT_TRUE (home().getFileName().startsWith ("strumwell-home-")) << "the test main's temporary HOME";

    // The name becomes both folder and file below .config. No language is stored yet, so the
    // answer is the default, which is also written to the file.
    EXPECT_EQ (configureApplicationProperties ("StrumwellHomeTest"), "en");
    const auto settingsFile = getApplicationProperties().getUserSettings()->getFile();
    EXPECT_TRUE (settingsFile.existsAsFile()) << "the missing language is stored back";
    EXPECT_EQ (settingsFile, home().getChildFile (".config/StrumwellHomeTest/StrumwellHomeTest.settings"));
    EXPECT_TRUE (settingsFile.isAChildOf (home()));
    EXPECT_EQ (getApplicationProperties().getUserSettings()->getValue (SettingsKeys::language), "en");

    EXPECT_TRUE (AppUtils::GetDocumentsFolder().isAChildOf (home()));
    EXPECT_EQ (AppUtils::GetDocumentsFolder().getFileName(), "VEXO Strumwell");
    EXPECT_TRUE (AppUtils::GetLegacyFolder().isAChildOf (home()));
}

TEST_F (ApplicationPropertiesTest, StoredLanguageIsKeptAndJapaneseInstallsTheTranslation)
{
    const auto folder = home().getChildFile ("installed-resources");
    ASSERT_TRUE (folder.getChildFile ("Localization").createDirectory());
    // A translation file of one entry, enough to tell translated text from untranslated.
    ASSERT_TRUE (folder.getChildFile ("Localization/strings.trans")
                     .replaceWithText ("language: Japanese\ncountries: jp\n\n\"Connect\" = \"Setsuzoku\"\n"));
    setenv (platform::resourcesFolderVariable, folder.getFullPathName().toRawUTF8(), 1);

    configureApplicationProperties ("StrumwellLanguageTest");
    getApplicationProperties().getUserSettings()->setValue (SettingsKeys::language, "ja");
    // Closing saves the value and drops the properties from memory, so the next configure has to
    // read "ja" back from the file.
    closeApplicationProperties();

    EXPECT_EQ (configureApplicationProperties ("StrumwellLanguageTest"), "ja");
    EXPECT_EQ (juce::translate ("Connect"), "Setsuzoku");

    // Japanese without a localisation file: no translation, no failure.
    setenv (platform::resourcesFolderVariable, folder.getChildFile ("missing").getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (configureApplicationProperties ("StrumwellLanguageTest"), "ja");
    // The translation from the step before was still installed; getting "Connect" back shows that
    // it was removed and not merely left unreplaced.
    EXPECT_EQ (juce::translate ("Connect"), "Connect");

    folder.deleteRecursively();
}
