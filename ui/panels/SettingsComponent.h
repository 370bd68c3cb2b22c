#pragma once

#include "ui/widgets/SWImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

// The Preferences panel: the two notification options and the interface language. Every change
// is stored at once; a language change also swaps the translation table and says that the
// program must be restarted.
class SettingsComponent : public juce::Component, public juce::Button::Listener, public juce::TextEditor::Listener
{
public:
    SettingsComponent();
    ~SettingsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    void textEditorTextChanged (juce::TextEditor&) override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override {}
    void textEditorEscapeKeyPressed (juce::TextEditor&) override {}
    void textEditorFocusLost (juce::TextEditor&) override {}

    // The restart notice, in the language of the table installed now. Any thread.
    static void showRestartMessage();
    // Its title and text, translated now.
    static std::pair<juce::String, juce::String> restartMessageTexts();

    // What a language change asks for once it is stored: the restart notice.
    std::function<void()> onLanguageChanged = &SettingsComponent::showRestartMessage;

    SWImageButton notifyAppCheck, notifyFirmwareCheck;
    juce::Label notifyAppLabel, notifyFirmwareLabel, languageHeading, optionsHeading;
    juce::ToggleButton englishButton, japaneseButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
