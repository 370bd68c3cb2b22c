#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DevicePatch;
class VdlEffectList;

// The name and comment of one patch and its effects slot by slot. Edits the patch it is given
// (the opener's own copy, which must outlive the dialog); the modal result is 1 when OK changed
// the name or the comment, else 0. The opener writes the change.
class PatchPropertiesComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit PatchPropertiesComponent (DevicePatch* patch);

    // One line per effect slot of a device with that many slots: the effect's name, "(name)" for
    // the second slot of a two-slot effect, "(n)" for an empty slot or one past the patch's units.
    static juce::String effectListText (const DevicePatch& patch, int slotCount, VdlEffectList& effects);

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* button) override;

    juce::TextEditor& getNameEditor() { return nameEditor; }
    juce::TextEditor& getCommentEditor() { return commentEditor; }
    juce::TextEditor& getEffectListEditor() { return effectListEditor; }
    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    // What the last button chose (-1 before any); the window's result is the same.
    int getChosenResult() const { return chosenResult; }

private:
    void finish (int result);

    DevicePatch* patch;
    juce::Label nameLabel, commentLabel, effectLabel;
    juce::TextEditor nameEditor, commentEditor, effectListEditor;
    juce::TextButton okButton, cancelButton;
    int chosenResult = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchPropertiesComponent)
};
