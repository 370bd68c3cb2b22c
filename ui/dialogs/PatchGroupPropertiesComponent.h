#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The name of a Patch Pool group, its number of patches and, when the node has one, its "device"
// text. OK renames the node through the undo manager (a new transaction, only when the name
// changed) and always gives 1; Cancel gives 0.
class PatchGroupPropertiesComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit PatchGroupPropertiesComponent (juce::ValueTree group);

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* button) override;

    juce::TextEditor& getNameEditor() { return nameEditor; }
    const juce::Label& getCountValue() const { return countValue; }
    const juce::Label& getDeviceValue() const { return deviceValue; }
    const juce::Label& getDeviceLabel() const { return deviceLabel; }
    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    int getChosenResult() const { return chosenResult; }

private:
    void finish (int result);

    juce::ValueTree group;
    juce::Label nameLabel, countLabel, deviceLabel;
    juce::TextEditor nameEditor;
    juce::Label countValue, deviceValue;
    juce::TextButton okButton, cancelButton;
    int chosenResult = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchGroupPropertiesComponent)
};
