/*
 * Fills the panel from the user settings file and writes a change back as soon as it is clicked.
 * The constructor sets the stored choices without notification, so building the panel stores
 * nothing. Later clicks arrive in buttonClicked(), which saves through store() and, for a
 * language, changes JUCE's translation table before it calls onLanguageChanged. The labels are
 * translated once, in the constructor, so an open panel keeps its old texts after a language
 * change.
 */
#include "ui/panels/SettingsComponent.h"

#include "ui/panels/PanelStyle.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/Constants.h"

namespace
{
juce::PropertiesFile* settings()
{
    return getApplicationProperties().getUserSettings();
}

void store (const juce::String& key, const juce::var& value)
{
    // Without a settings file the choice is not kept, though a language change still takes effect
    // for this run.
    if (auto* file = settings())
    {
        file->setValue (key, value);
        // Saved now: a crash later keeps the choice. A failure is shown by the settings' reporter.
        saveApplicationSettings();
    }
}
} // namespace

SettingsComponent::SettingsComponent()
{
    for (auto* heading : { &optionsHeading, &languageHeading })
        PanelStyle::heading (*heading);
    optionsHeading.setText (TRANS ("OPTIONS"), juce::dontSendNotification);
    languageHeading.setText (TRANS ("LANGUAGE"), juce::dontSendNotification);

    for (auto* label : { &notifyAppLabel, &notifyFirmwareLabel })
        PanelStyle::label (*label, 15.0f, juce::Justification::centredLeft);
    notifyAppLabel.setText (TRANS ("Notify me when a new version of Strumwell is available"), juce::dontSendNotification);
    notifyFirmwareLabel.setText (TRANS ("Notify me when a new version of firmware is available"), juce::dontSendNotification);

    auto* file = settings();
    // A missing file or key counts as ticked, so both options are on until the user turns them
    // off.
    notifyAppCheck.setToggleState (file == nullptr || file->getBoolValue (SettingsKeys::notifyNewApp, true), juce::dontSendNotification);
    notifyFirmwareCheck.setToggleState (file == nullptr || file->getBoolValue (SettingsKeys::notifyNewFirmware, true),
                                        juce::dontSendNotification);
    for (auto* check : { &notifyAppCheck, &notifyFirmwareCheck })
    {
        PanelStyle::checkBox (*check);
        check->addListener (this);
    }

    englishButton.setButtonText ("English");
    japaneseButton.setButtonText (TRANS ("Japanese"));
    // A stored value other than "ja" selects English.
    const bool japanese = file != nullptr && file->getValue (SettingsKeys::language, "en") == "ja";
    for (auto* button : { &englishButton, &japaneseButton })
    {
        PanelStyle::toggle (*button);
        // The shared group makes one button going on turn the other off. The number only has to
        // match between buttons of the same parent.
        button->setRadioGroupId (1234, juce::dontSendNotification);
    }
    (japanese ? japaneseButton : englishButton).setToggleState (true, juce::dontSendNotification);
    englishButton.addListener (this);
    japaneseButton.addListener (this);

    // The casts give the braced list a single element type; with mixed pointer types it would not
    // compile.
    for (juce::Component* child : { (juce::Component*) &notifyAppCheck, (juce::Component*) &notifyFirmwareCheck,
                                    (juce::Component*) &notifyAppLabel, (juce::Component*) &notifyFirmwareLabel,
                                    (juce::Component*) &languageHeading, (juce::Component*) &optionsHeading,
                                    (juce::Component*) &englishButton, (juce::Component*) &japaneseButton })
        addAndMakeVisible (child);
    setSize (535, 350);
}

SettingsComponent::~SettingsComponent()
{
    for (juce::Button* button : { (juce::Button*) &notifyAppCheck, (juce::Button*) &notifyFirmwareCheck,
                                  (juce::Button*) &englishButton, (juce::Button*) &japaneseButton })
        button->removeListener (this);
}

void SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (PanelStyle::background);
}

void SettingsComponent::resized()
{
    optionsHeading.setBounds (54, 35, 200, 20);
    // The 18 px box starts 1 px below its 20 px label, so both are centred on y = 80.
    notifyAppCheck.setBounds (68, 71, 18, 18);
    notifyAppLabel.setBounds (88, 70, 320, 20);
    notifyFirmwareCheck.setBounds (68, 115, 18, 18);
    notifyFirmwareLabel.setBounds (88, 114, 320, 20);
    languageHeading.setBounds (54, 170, 320, 20);
    englishButton.setBounds (68, 215, 160, 22);
    japaneseButton.setBounds (198, 215, 160, 22);
}

void SettingsComponent::buttonClicked (juce::Button* button)
{
    if (button == &notifyAppCheck)
        store (SettingsKeys::notifyNewApp, notifyAppCheck.getToggleState());
    else if (button == &notifyFirmwareCheck)
        store (SettingsKeys::notifyNewFirmware, notifyFirmwareCheck.getToggleState());
    else if (button == &englishButton && englishButton.getToggleState())
    {
        // The radio group also sends a click for the button it turns off. The toggle state test
        // keeps that click from storing the language just left.
        store (SettingsKeys::language, "en");
        // With no table installed TRANS returns its argument, the English source text. This comes
        // before the callback so that the notice appears in the new language.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        if (onLanguageChanged)
            onLanguageChanged();
    }
    else if (button == &japaneseButton && japaneseButton.getToggleState())
    {
        store (SettingsKeys::language, "ja");
        const auto path = AppUtils::GetLocalisationFile();
        const juce::File table (juce::String::fromUTF8 (path.c_str()));
        // JUCE takes ownership of the new table and deletes the old one. If the file is missing,
        // the choice is stored and the callback still runs, but the current translations stay.
        if (! path.empty() && table.existsAsFile())
            juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (table, false));
        if (onLanguageChanged)
            onLanguageChanged();
    }
}

void SettingsComponent::showRestartMessage()
{
    // Lets a background thread read the translations and open the box; if the lock is not gained,
    // the notice is skipped.
    const juce::MessageManagerLock lock;
    if (! lock.lockWasGained())
        return;
    const auto [title, text] = restartMessageTexts();
    juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, text);
}

std::pair<juce::String, juce::String> SettingsComponent::restartMessageTexts()
{
    return { TRANS ("Language"), TRANS ("Changing language requires application restart to take affect") };
}
