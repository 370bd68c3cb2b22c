#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

// "Patch Group Properties": a pool group's name and its number of patches. A thin form for now:
// OK renames the group through the undo manager (a transaction of its own) and ends with 1.
class PatchGroupPropertiesComponent : public juce::Component, public juce::Button::Listener
{
public:
    PatchGroupPropertiesComponent (juce::ValueTree group, juce::UndoManager& undoManager);

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* button) override;

    int confirm();

    juce::TextEditor nameEditor;
    juce::TextButton okButton, cancelButton;

private:
    juce::ValueTree group;
    juce::UndoManager& undo;
    juce::Label nameLabel, countLabel, countValue;
};
