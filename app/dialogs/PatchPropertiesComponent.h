#pragma once

#include "protocol/patch/DevicePatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

// "Patch Properties": the name and comment of one patch. A thin form for now: it edits the
// patch it is given and ends its modal state with 1 when the name or the comment changed.
class PatchPropertiesComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit PatchPropertiesComponent (DevicePatch& patch);

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* button) override;

    // What OK does: the edits go into the patch; 1 when anything changed.
    int confirm();

    juce::TextEditor nameEditor, commentEditor;
    juce::TextButton okButton, cancelButton;

private:
    DevicePatch* patch;
    juce::Label nameLabel, commentLabel;
};
