#pragma once

#include "ui/widgets/SWImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The content of "Save Changes": the edited patch on the left, a target patch on the right that
// Prev and Next step through the device's patches (wrapping), and OK saves the edited patch into
// the target's slot through the controller. Indexes are checked against the current patch list,
// which a disconnect may empty while the dialog is open: with no patches nothing is shown and OK
// sends no Save.
class SavePatchDialogComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit SavePatchDialogComponent (int sourceIndex);
    ~SavePatchDialogComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* button) override;

    int getSourceIndex() const { return sourceIndex; }
    int getTargetIndex() const { return targetIndex; }
    SWImageButton& getNextButton() { return nextButton; }
    SWImageButton& getPrevButton() { return prevButton; }
    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    int getChosenResult() const { return chosenResult; }

    // The texts shown for a patch: "PATCH " and its number, and its name without trailing spaces;
    // both empty for an index outside the list.
    static juce::String numberText (int index);
    static juce::String nameText (int index);

private:
    static int patchCount();
    void finish (int result);

    const int sourceIndex;
    int targetIndex;
    SWImageButton nextButton { "Next" };
    SWImageButton prevButton { "Prev" };
    juce::TextButton okButton, cancelButton;
    int chosenResult = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePatchDialogComponent)
};
