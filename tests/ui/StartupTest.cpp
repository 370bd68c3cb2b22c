/*
 * Restarts the application settings inside one process and checks what follows from the stored
 * language: the translation, the fonts and the notice about a damaged file. The fixture's start()
 * closes the settings, replaces the file and the translation table on disk and configures them
 * again, so its order of steps stands for a new run. Because the settings, the translation and the
 * environment variable belong to the whole process, TearDown puts them back for the suites that
 * follow. One plain test outside the fixture checks the embedded pictures.
 */
#include "Probe.h"

#include "ui/look/AppFont.h"
#include "ui/look/TypefacePolicy.h"
#include "ui/pictures/Pictures.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SettingsNotices.h"
#include "ui/look/StrumwellLookAndFeel.h"
#include "platform/ResourcesFolder.h"
#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/Constants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>
#include <vector>

namespace
{
// Must name the same file as the options in start(), which build the path from folder, application
// name and suffix. It lies under the home directory, so the tests delete and rewrite whatever
// settings HOME leads to.
juce::File settingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".config/VEXO Strumwell/VEXO Strumwell.settings");
}

// Restarts the settings as a new run would: the file as given (none: first start) and a
// resources folder with or without the translation table.
class Startup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name, so the directory has to be created as well.
        resources = juce::File::createTempFile ("resources");
        resources.createDirectory();
        setenv (platform::resourcesFolderVariable, resources.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // Goes back to stored English while the temporary folder still exists, then points the
        // variable at the build's resources and configures once more. The folder is deleted last,
        // when nothing is set to use it.
        start ("en", false);
        setenv (platform::resourcesFolderVariable, STRUMWELL_UI_RESOURCES_DIR, 1);
        configureApplicationProperties ("VEXO Strumwell");
        resources.deleteRecursively();
    }

    // nullptr language: no settings file at all.
    std::string start (const char* storedLanguage, bool withTable)
    {
        // Closing comes before the file is touched: a properties file can still write its pending
        // values when it goes, and that would replace what the test puts there.
        closeApplicationProperties();
        settingsFile().deleteFile();
        if (storedLanguage != nullptr)
        {
            juce::PropertiesFile::Options options;
            options.applicationName = "VEXO Strumwell";
            options.filenameSuffix = "settings";
            options.folderName = ".config/VEXO Strumwell";
            // This second, short-lived properties file writes the language in the real format and
            // is gone before the application opens the same path.
            juce::PropertiesFile file (options);
            file.setValue (SettingsKeys::language, storedLanguage);
            file.saveIfNeeded();
        }
        const auto table = resources.getChildFile ("Localization/strings.trans");
        // The else branch matters when a test starts several times: a table copied by an earlier
        // start would otherwise still be there.
        if (withTable)
        {
            table.getParentDirectory().createDirectory();
            juce::File (STRUMWELL_SOURCE_RESOURCES_DIR "/Localization/strings.trans").copyFileTo (table);
        }
        else
            table.deleteFile();
        // The result is the language the application settled on.
        return configureApplicationProperties ("VEXO Strumwell");
    }

    juce::File resources;
};

// One start and what it must lead to. The installed names are the fonts that stand in on the test
// machine for the requested families.
struct LanguageCase
{
    const char* stored;  // nullptr: first start
    bool table;
    const char* expectedLanguage;
    bool translated;
    const char* appFamily;
    const char* sansName; // what JUCE's default sans-serif placeholder stands for
    const char* sansInstalled;
};

// Translation and fonts are decided separately. Japanese without a table already gets the Japanese
// font but keeps the English texts, and the unknown language xx is stored unchanged, yet has
// English texts and fonts even though the table is present.
const LanguageCase languageCases[] = {
    { nullptr, true, "en", false, "Arial", "Lucida Grande", "DejaVu Sans" },
    { "ja", false, "ja", false, "Arial Unicode MS", "Arial Unicode MS", "IPAPGothic" },
    { "xx", true, "xx", false, "Arial", "Lucida Grande", "DejaVu Sans" },
    { "ja", true, "ja", true, "Arial Unicode MS", "Arial Unicode MS", "IPAPGothic" },
};
} // namespace

TEST_F (Startup, LanguageDecidesTranslationAndTypefaces)
{
    for (const auto& c : languageCases)
    {
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "first start");
        EXPECT_EQ (start (c.stored, c.table), c.expectedLanguage);
        EXPECT_EQ (readLanguageSetting(), c.expectedLanguage) << "the value is stored as it was read";
        EXPECT_TRUE (settingsFile().existsAsFile());
        EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings() != nullptr, c.translated);
        // TRANS returns its argument when no mappings are set, so the untranslated cases expect
        // the key itself.
        EXPECT_EQ (TRANS ("Cancel"), c.translated ? juce::String::fromUTF8 ("キャンセル") : juce::String ("Cancel"));
        EXPECT_EQ (getAppFont (juce::Font::plain, 12.0f).getTypefaceName(), c.appFamily);

        // A policy keeps the default names of its first use, so one shared by all cases would
        // carry the first language into the later ones.
        TypefacePolicy policy; // a fresh run's
        EXPECT_EQ (policy.familyFor (juce::Font::getDefaultSansSerifFontName()), c.sansInstalled);
        EXPECT_EQ (TypefacePolicy::defaultNamesFor (c.expectedLanguage).sans, c.sansName);
        EXPECT_EQ (policy.typefaceFor (getAppFont (juce::Font::plain, 12.0f))->getName(),
                   TypefacePolicy::installedFamilyFor (c.appFamily));
    }
}

TEST_F (Startup, ArialIsDrawnWithLiberationSansAndTheOtherFamiliesMapToInstalledOnes)
{
    // No file and no table: the mapping is checked for a first start in English.
    start (nullptr, false);
    auto& lookAndFeel = MainWindow::getStrumwellLookAndFeel();
    const std::pair<const char*, const char*> families[] = {
        { "Arial", "Liberation Sans" },     { "Lucida Grande", "DejaVu Sans" },
        { "Times New Roman", "Liberation Serif" }, { "Menlo", "DejaVu Sans Mono" },
        { "Arial Unicode MS", "IPAPGothic" },
    };
    for (const auto& [requested, installed] : families)
    {
        auto typeface = lookAndFeel.getTypefaceForFont (juce::Font (requested, 14.0f, juce::Font::bold));
        ASSERT_NE (typeface, nullptr) << requested;
        EXPECT_EQ (typeface->getName(), installed) << requested;
    }
}

TEST_F (Startup, ARuntimeLanguageChangeMovesOnlyTheAppFont)
{
    start ("en", true);
    TypefacePolicy policy;
    // This lookup has to come before the language changes, since it is the first use that fixes
    // the policy's default family.
    EXPECT_EQ (policy.familyFor (juce::Font::getDefaultSansSerifFontName()), "DejaVu Sans");

    // Written to the open settings without a restart. The app font follows at once, because it is
    // worked out from the setting on each call.
    getApplicationProperties().getUserSettings()->setValue (SettingsKeys::language, "ja");
    EXPECT_EQ (getAppFont (juce::Font::bold, 10.0f).getTypefaceName(), "Arial Unicode MS");
    EXPECT_EQ (policy.familyFor (juce::Font::getDefaultSansSerifFontName()), "DejaVu Sans") << "kept from the first use";
    EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), nullptr) << "the table stays as at start-up";
    EXPECT_EQ (TRANS ("Cancel"), "Cancel");
}

TEST_F (Startup, LatinAndJapaneseTextLeaveInkInEitherLanguage)
{
    for (const char* language : { "en", "ja" })
    {
        start (language, true);
        // Both texts are drawn in both languages, so Japanese text is also tried while the app
        // font is Arial, and Latin text with the Japanese font.
        for (const auto& text : { juce::String ("OK 123"), juce::String::fromUTF8 ("デバイス設定") })
        {
            const auto image = strumwell::test::paintInto (200, 40, [&] (juce::Graphics& g) {
                g.setColour (juce::Colours::white);
                g.setFont (getAppFont (juce::Font::bold, 20.0f));
                g.drawText (text, 0, 0, 200, 40, juce::Justification::centredLeft);
            });
            EXPECT_GT (strumwell::test::inkIn (image, image.getBounds(), juce::Colours::black), 40)
                << language << ": " << text;
        }
    }
}

TEST (Pictures, EachPictureIsEmbeddedAtItsSize)
{
    const std::tuple<const char*, int, int> pictures[] = {
        { "star", 32, 32 }, { "tickOn", 32, 32 }, { "tickOff", 32, 32 },
        { "knobSymmetric", 108, 108 }, { "knob", 108, 108 }, { "warning", 198, 198 },
    };
    for (const auto& [role, width, height] : pictures)
    {
        const auto image = Pictures::get (role);
        // Stops the test at a missing picture, as the size checks below would say nothing about
        // it.
        ASSERT_TRUE (image.isValid()) << role;
        EXPECT_EQ (image.getWidth(), width) << role;
        EXPECT_EQ (image.getHeight(), height) << role;
        EXPECT_TRUE (juce::File (STRUMWELL_UI_RESOURCES_DIR "/pictures").getChildFile (juce::String (role) + ".png").existsAsFile());
    }
    EXPECT_FALSE (Pictures::get ("no such role").isValid());
}

// A damaged settings file is set aside at start, and the shell's message call tells the user
// where it went. The language went with the file: the text is English, and the table has it too.
TEST_F (Startup, ADamagedSettingsFileIsToldThroughTheMessageCall)
{
    start ("ja", true);
    closeApplicationProperties();
    // The text breaks off inside an attribute, so it cannot be parsed as XML. It is written after
    // closing, so that the open settings cannot overwrite it.
    ASSERT_TRUE (settingsFile().replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"lang"));
    EXPECT_EQ (configureApplicationProperties ("VEXO Strumwell"), "en") << "the defaults";

    std::vector<std::tuple<juce::String, juce::String, int>> shown;
    const auto record = [&shown] (const juce::String& message, const juce::String& title, int height) {
        shown.emplace_back (message, title, height);
    };
    // Called twice on purpose: the second call must add nothing to the list.
    SettingsNotices::showStartNotice (record);
    SettingsNotices::showStartNotice (record);
    ASSERT_EQ (shown.size(), 1u) << "told once";
    const auto kept = settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.damaged-*");
    // Exactly one file is required before kept[0] is used for the expected path.
    ASSERT_EQ (kept.size(), 1);
    const auto& [message, title, height] = shown.front();
    EXPECT_EQ (message, "The settings file could not be read. It was kept as " + kept[0].getFullPathName()
                            + ", and the default settings are used.");
    EXPECT_EQ (title, "Error");
    EXPECT_GE (height, 124);
    // Removed so that a repeat of this test in the same home directory again finds a single file.
    kept[0].deleteFile();

    // Loaded straight from the sources, because the start above fell back to English. The false
    // makes the keys case-sensitive.
    const juce::LocalisedStrings table (juce::File (STRUMWELL_SOURCE_RESOURCES_DIR "/Localization/strings.trans"), false);
    for (const char* text : { "The settings file could not be read. It was kept as %1, and the default settings are used.",
                              "The settings could not be saved: %1" })
    {
        // translate() gives back its input when there is no entry, so a different text proves that
        // the entry exists. The %1 must survive, or the path or error would have no place in the
        // message.
        EXPECT_NE (table.translate (text), text);
        EXPECT_TRUE (table.translate (text).contains ("%1"));
    }
}
