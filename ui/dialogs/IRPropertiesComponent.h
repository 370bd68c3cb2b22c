#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Renames an IR Pool entry: OK sets its "name" through the undo manager (a new transaction, only
// when the name changed) and always gives 1; Cancel gives 0. Nothing goes to the device.
class IRPropertiesComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit IRPropertiesComponent (juce::ValueTree entry);

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* button) override;

    juce::TextEditor& getNameEditor() { return nameEditor; }
    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    int getChosenResult() const { return chosenResult; }

private:
    void finish (int result);

    juce::ValueTree entry;
    juce::Label nameLabel;
    juce::TextEditor nameEditor;
    juce::TextButton okButton, cancelButton;
    int chosenResult = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRPropertiesComponent)
};
