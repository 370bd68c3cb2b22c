/*
 * Checks what the preferences panel stores and what the about panel shows, with both built in
 * memory instead of opened as windows. A preferences test calls restart to write a new settings
 * file, then openPanel, because a panel takes its state from the settings when it is built;
 * storedValue then reads the file back from disk. The application properties, the translation
 * table and the resources folder variable are shared by the whole process, so they are put back
 * after use. The about tests build the panel on a fixture controller and compare label texts,
 * positions and painted pixels.
 */
#include "Probe.h"

#include "ui/look/AppFont.h"
#include "ui/panels/AboutComponent.h"
#include "ui/panels/SettingsComponent.h"
#include "ui/pictures/Pictures.h"
#include "ui/look/StrumwellLookAndFeel.h"
#include "app/shell/MainWindow.h"
#include "controller/link/ConnectFixture.h"
#include "platform/ResourcesFolder.h"
#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/Constants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using strumwell::test::ConnectFixture;

namespace
{
// Has to be the path that the options in restart lead to: the home directory, folderName, then
// applicationName with filenameSuffix as its extension. If the two differed, restart would delete
// one file and write another, and storedValue would report every key as missing.
juce::File settingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".config/VEXO Strumwell/VEXO Strumwell.settings");
}

// What the settings file holds now, read as a new run would.
juce::String storedValue (const juce::String& key)
{
    // A separate PropertiesFile loads from disk, so a value that the application holds in memory
    // but has not saved does not show up. The default text tells an absent key from one stored
    // empty.
    juce::PropertiesFile file (settingsFile(), juce::PropertiesFile::Options());
    return file.getValue (key, "<missing>");
}

// A run's settings restarted from a file holding the given values, with a resources folder
// with or without the translation table. The panel's notice is recorded instead of shown.
class Preferences : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name, so the directory still has to be made. A
        // folder per test lets restart decide whether a translation table can be found.
        resources = juce::File::createTempFile ("resources");
        resources.createDirectory();
        setenv (platform::resourcesFolderVariable, resources.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // The order matters: English without a table is set up while the variable still points at
        // the temporary folder, then the variable goes back to the real resources and the
        // properties are configured again from there. The temporary folder is deleted last, when
        // nothing is looked up in it any more.
        restart ({ { SettingsKeys::language, "en" } }, false);
        setenv (platform::resourcesFolderVariable, STRUMWELL_UI_RESOURCES_DIR, 1);
        configureApplicationProperties ("VEXO Strumwell");
        resources.deleteRecursively();
    }

    void restart (std::initializer_list<std::pair<juce::String, juce::String>> values, bool withTable)
    {
        // Closed before the file is replaced, so that settings still held in memory are not
        // written over the new ones.
        closeApplicationProperties();
        settingsFile().deleteFile();
        juce::PropertiesFile::Options options;
        options.applicationName = "VEXO Strumwell";
        options.filenameSuffix = "settings";
        options.folderName = ".config/VEXO Strumwell";
        {
            juce::PropertiesFile file (options);
            for (const auto& [key, value] : values)
                file.setValue (key, value);
            // The values must be on disk before configureApplicationProperties reads them below.
            file.saveIfNeeded();
        }
        const auto table = resources.getChildFile ("Localization/strings.trans");
        if (withTable)
        {
            table.getParentDirectory().createDirectory();
            juce::File (STRUMWELL_SOURCE_RESOURCES_DIR "/Localization/strings.trans").copyFileTo (table);
        }
        else
            table.deleteFile();
        // Comes last because the stored language and the table take effect here: with "ja" and a
        // table present, the translations are installed before any panel is opened.
        configureApplicationProperties ("VEXO Strumwell");
    }

    std::unique_ptr<SettingsComponent> openPanel()
    {
        auto panel = std::make_unique<SettingsComponent>();
        // The texts are fetched at the moment of the change, so the recorded language shows which
        // translations were in force when the notice was asked for. The callback captures the
        // fixture, so the panel must not outlive it.
        panel->onLanguageChanged = [this] { notices.push_back (SettingsComponent::restartMessageTexts()); };
        return panel;
    }

    juce::File resources;
    std::vector<std::pair<juce::String, juce::String>> notices; // title, text
};
} // namespace

TEST_F (Preferences, TheStoredLanguageIsSelectedAndMissingOptionsShowTicked)
{
    restart ({ { SettingsKeys::language, "ja" }, { SettingsKeys::notifyNewFirmware, "0" } }, true);
    auto panel = openPanel();
    EXPECT_TRUE (panel->japaneseButton.getToggleState());
    EXPECT_FALSE (panel->englishButton.getToggleState());
    EXPECT_TRUE (panel->notifyAppCheck.getToggleState()) << "a missing notifyNewApp is on";
    EXPECT_FALSE (panel->notifyFirmwareCheck.getToggleState());
    // Each language is named in its own script, although the Japanese table is installed at this
    // point.
    EXPECT_EQ (panel->japaneseButton.getButtonText(), juce::String::fromUTF8 ("日本語"));
    EXPECT_EQ (panel->englishButton.getButtonText(), "English");
    EXPECT_TRUE (notices.empty()) << "opening asks nothing";

    restart ({ { SettingsKeys::language, "xx" } }, true);
    panel = openPanel();
    EXPECT_TRUE (panel->englishButton.getToggleState()) << "anything but ja shows English";
}

TEST_F (Preferences, EnglishStoresEnClearsTheTableAndAsksForTheNoticeInEnglish)
{
    restart ({ { SettingsKeys::language, "ja" } }, true);
    // Without a table installed first, the check below that it is gone would prove nothing.
    ASSERT_NE (juce::LocalisedStrings::getCurrentMappings(), nullptr);
    auto panel = openPanel();
    // The synchronous notification runs the button's handlers before the call returns, so the
    // results can be checked without a message loop. Selecting English also switches Japanese off,
    // which is a second state change.
    panel->englishButton.setToggleState (true, juce::sendNotificationSync);

    EXPECT_EQ (storedValue (SettingsKeys::language), "en") << "saved at once";
    EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), nullptr);
    ASSERT_EQ (notices.size(), 1u) << "Japanese switching off asks nothing more";
    EXPECT_EQ (notices[0].first, "Language");
    EXPECT_EQ (notices[0].second, "Changing language requires application restart to take affect");
}

TEST_F (Preferences, JapaneseStoresJaAndInstallsTheTableOnlyWhenItExists)
{
    for (const bool withTable : { false, true })
    {
        SCOPED_TRACE (withTable ? "with the table" : "without the table");
        // Both passes share one fixture, so a notice from the first would make the count 2 in the
        // second.
        notices.clear();
        restart ({ { SettingsKeys::language, "en" } }, withTable);
        auto panel = openPanel();
        panel->japaneseButton.setToggleState (true, juce::sendNotificationSync);

        // The choice is stored even when there is no table to install; the notice then stays in
        // English, while its font is the Japanese one in both passes.
        EXPECT_EQ (storedValue (SettingsKeys::language), "ja");
        EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings() != nullptr, withTable);
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].first, withTable ? juce::String::fromUTF8 ("言語") : juce::String ("Language"));
        EXPECT_EQ (notices[0].second,
                   withTable ? juce::String::fromUTF8 ("言語の変更はアプリケーションの再起動後に有効になります")
                             : juce::String ("Changing language requires application restart to take affect"));
        // The notice's font follows the choice, so its Japanese reads before the restart.
        EXPECT_EQ (MainWindow::getStrumwellLookAndFeel().getAlertWindowMessageFont().getTypefaceName(), "Arial Unicode MS");
    }
}

TEST_F (Preferences, TheCheckBoxesStoreTheirStateAtOnceAndAReopenedPanelShowsIt)
{
    restart ({ { SettingsKeys::language, "en" } }, false);
    auto panel = openPanel();
    ASSERT_TRUE (panel->notifyFirmwareCheck.getToggleState());
    panel->notifyFirmwareCheck.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (storedValue (SettingsKeys::notifyNewFirmware), "0");
    EXPECT_EQ (storedValue (SettingsKeys::notifyNewApp), "<missing>") << "the other box wrote nothing";
    // A missing key already shows as ticked, so setting the box to true would change nothing and
    // store nothing. Switching it off and on again makes the panel write an explicit "1".
    panel->notifyAppCheck.setToggleState (false, juce::sendNotificationSync);
    panel->notifyAppCheck.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (storedValue (SettingsKeys::notifyNewApp), "1");
    EXPECT_TRUE (notices.empty());
    EXPECT_EQ (storedValue (SettingsKeys::language), "en");

    // The new panel is built before the old one is destroyed, so what it shows comes from the
    // stored settings and not from anything the old panel saves on its way out.
    panel = openPanel();
    EXPECT_FALSE (panel->notifyFirmwareCheck.getToggleState());
    EXPECT_TRUE (panel->notifyAppCheck.getToggleState());
}

TEST_F (Preferences, ThePanelShowsItsControlsWhereTheyBelong)
{
    restart ({ { SettingsKeys::language, "en" }, { SettingsKeys::notifyNewApp, "0" } }, false);
    auto panel = openPanel();
    panel->setBounds (0, 0, 535, 350);
    const auto image = strumwell::test::paintComponent (*panel);
    const juce::Colour background (28, 32, 38);
    // paintComponent starts from black, so this colour shows that the panel fills its own
    // background.
    EXPECT_EQ (image.getPixelAt (5, 5), background);
    // The ticked box draws its orange tick, the unticked one none.
    auto orangeIn = [&] (juce::Rectangle<int> area) {
        // Red above 200 leaves out the dark background, and blue below 150 leaves out white text,
        // whose blue is 255. What remains in the area is counted as the tick.
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getRed() > 200 && image.getPixelAt (x, y).getBlue() < 150)
                    ++count;
        return count;
    };
    EXPECT_EQ (orangeIn ({ 72, 75, 10, 10 }), 0) << "notifyNewApp off";
    EXPECT_GT (orangeIn ({ 72, 119, 10, 10 }), 5) << "notifyNewFirmware on";
    // The check is for more than 30 pixels that differ from the background, which shows that
    // something is drawn in each place without tying the test to exact glyph shapes.
    for (const auto& area : { juce::Rectangle<int> (88, 70, 320, 20), juce::Rectangle<int> (54, 35, 200, 20),
                              juce::Rectangle<int> (54, 170, 320, 20), juce::Rectangle<int> (96, 215, 130, 22) })
        EXPECT_GT (strumwell::test::inkIn (image, area, background), 30) << area.toString();
}

//==============================================================================
namespace
{
// Joins the three texts so that one comparison covers them all and a failure prints them together.
juce::String labels (const AboutComponent& about)
{
    return about.appVersionLabel.getText() + "|" + about.deviceModelLabel.getText() + "|"
           + about.firmwareVersionLabel.getText();
}
} // namespace

TEST (About, WithoutADeviceTheModelIsDashesAndTheFirmwareEmpty)
{
    // The fixture is never started, so the controller has no device to describe.
    ConnectFixture f (DeviceProfile::ordinary());
    const AboutComponent about (f.sw(), "7.3.0.130");
    EXPECT_EQ (labels (about), "Application Version: 7.3.0.130|Device Model: ---|Firmware Version: ");
    EXPECT_EQ (about.copyrightLabel.getText(), AboutComponent::copyright);
}

TEST (About, TheModelIsTheDevicesOwnAndTheTextsStayAsBuilt)
{
    struct Case
    {
        DeviceProfile profile;
        const char* expected;
    };
    // The emulating device shows its own name whatever it emulates (here the fixture's VX-20IR).
    const Case cases[] = {
        { DeviceProfile::emulating (false), "Application Version: 1.2|Device Model: TRX-5|Firmware Version: 2.10" },
        { DeviceProfile::ordinary(), "Application Version: 1.2|Device Model: VX-10|Firmware Version: 1.00" },
    };
    for (const auto& c : cases)
    {
        // The expected text also names the case in a failure message.
        SCOPED_TRACE (c.expected);
        ConnectFixture f (c.profile);
        f.startServer();
        ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
        const AboutComponent about (f.sw(), "1.2");
        EXPECT_EQ (labels (about), c.expected);

        // The panel stays alive across the unplugging. If its labels followed the controller, the
        // model would turn to dashes as in the test above.
        f.device().unplug();
        ASSERT_TRUE (f.waitForState (DeviceState::Disconnected));
        EXPECT_EQ (labels (about), c.expected) << "built once";
    }
}

TEST (About, TemplatesAreTranslatedBeforeTheyAreFilledAndTheLayoutKeepsItsPlaces)
{
    ConnectFixture f (DeviceProfile::ordinary());
    // JUCE takes ownership of the table and deletes it when the mappings are set back to null. It
    // is needed just while the panel is built, and removing it straight away keeps later tests in
    // English.
    juce::LocalisedStrings::setCurrentMappings (
        new juce::LocalisedStrings (juce::File (STRUMWELL_SOURCE_RESOURCES_DIR "/Localization/strings.trans"), false));
    AboutComponent about (f.sw(), "7.3.0.130");
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    EXPECT_EQ (about.appVersionLabel.getText(), juce::String::fromUTF8 ("アプリケーションバージョン: 7.3.0.130"));
    EXPECT_EQ (about.copyrightLabel.getText(), AboutComponent::copyright) << "never translated";

    about.setBounds (0, 0, 700, 400);
    EXPECT_EQ (about.appVersionLabel.getBounds(), juce::Rectangle<int> (152, 260, 200, 16));
    EXPECT_EQ (about.firmwareVersionLabel.getBounds(), juce::Rectangle<int> (152, 300, 200, 16));
    // 368 plus 16 is 384, which leaves the 16 pixel margin at the bottom of a 400 pixel panel.
    EXPECT_EQ (about.copyrightLabel.getBounds(), juce::Rectangle<int> (16, 368, 400, 16));
    const juce::String line (AboutComponent::copyright);
    EXPECT_FALSE (line.containsIgnoreCase ("All rights reserved"));
    EXPECT_TRUE (line.contains ("GNU GPL") && line.contains ("version 3 or later"));
    // The 10 pixels are the label's default border in JUCE, 5 on the left and 5 on the right.
    EXPECT_LE (getAppFont (juce::Font::plain, 14.0f).getStringWidthFloat (line), 400.0f - 10.0f) << "fits its label";

    // The picture leaves the label bands dark for the white texts.
    const auto picture = Pictures::get ("about");
    // The picture is twice the panel's 700 by 400, and the bands below rely on that scale.
    ASSERT_EQ (picture.getWidth(), 1400);
    ASSERT_EQ (picture.getHeight(), 800);
    float brightest = 0.0f;
    for (const auto& band : { juce::Rectangle<int> (304, 520, 400, 112), juce::Rectangle<int> (32, 736, 800, 32) })
        for (int y = band.getY(); y < band.getBottom(); ++y)
            for (int x = band.getX(); x < band.getRight(); ++x)
                brightest = juce::jmax (brightest, picture.getPixelAt (x, y).getBrightness());
    EXPECT_LT (brightest, 0.35f);
    const auto image = strumwell::test::paintComponent (about);
    // The background here is a picture and not a known colour, so it is sampled just outside the
    // label, 2 pixels to its left and 10 above.
    EXPECT_GT (strumwell::test::inkIn (image, { 152, 260, 120, 16 }, image.getPixelAt (150, 250)), 20);
}
