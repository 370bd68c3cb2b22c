/*
 * Lets the user rename a patch group held in a ValueTree and shows how many children it has.
 * Return and Escape become clicks on OK and Cancel, so keyboard and mouse share one path, which
 * ends the enclosing dialog with 1 or 0. The tree is written only on OK, through the undo manager.
 */
#include "app/dialogs/PatchGroupPropertiesComponent.h"

#include "app/look/AppFont.h"

// The node refers to shared data, so a rename shows to every holder of the same tree. The undo
// manager is not owned and must outlive this component.
PatchGroupPropertiesComponent::PatchGroupPropertiesComponent (juce::ValueTree node, juce::UndoManager& undoManager)
    : okButton (TRANS ("OK")), cancelButton (TRANS ("Cancel")), group (std::move (node)), undo (undoManager)
{
    for (auto* label : { &nameLabel, &countLabel })
    {
        label->setFont (getAppFont (juce::Font::bold, 13.0f));
        label->setColour (juce::Label::textColourId, juce::Colour (212, 236, 243));
        label->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (label);
    }
    nameLabel.setText (TRANS ("Group Name"), juce::dontSendNotification);
    countLabel.setText (TRANS ("# Patches"), juce::dontSendNotification);
    countValue.setColour (juce::Label::textColourId, juce::Colours::white);
    countValue.setText (juce::String (group.getNumChildren()), juce::dontSendNotification);
    addAndMakeVisible (countValue);

    nameEditor.setText (group["name"].toString(), false);
    nameEditor.setSelectAllWhenFocused (true);
    // No length limit is set. The final true gives the editor ownership of the filter, which
    // deletes it.
    nameEditor.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (-1, {}), true);
    addAndMakeVisible (nameEditor);
    for (auto* button : { &okButton, &cancelButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }
}

void PatchGroupPropertiesComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (28, 32, 38));
}

void PatchGroupPropertiesComponent::resized()
{
    nameLabel.setBounds (6, 26, 90, 14);
    countLabel.setBounds (6, 66, 90, 14);
    nameEditor.setBounds (108, 21, 208, 26);
    countValue.setBounds (108, 66, 208, 14);
    // Both buttons are placed from the bottom edge: at a height of 150 they start at 108.
    okButton.setBounds (108, getHeight() - 42, 44, 26);
    cancelButton.setBounds (198, getHeight() - 42, 80, 26);
}

bool PatchGroupPropertiesComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // triggerClick posts the click, so the dialog ends after this handler has returned.
        cancelButton.triggerClick();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        okButton.triggerClick();
        return true;
    }
    return juce::Component::keyPressed (key);
}

int PatchGroupPropertiesComponent::confirm()
{
    // Drops characters that Windows file names cannot hold: "A/B: Lead" becomes "AB Lead".
    const auto text = nameEditor.getText().removeCharacters ("\\/:*?\"<>|");
    // Compared after the clean-up, so an unchanged name adds no undo step.
    if (text != group["name"].toString())
    {
        // Makes the rename an undo step of its own instead of a part of the edit before it.
        undo.beginNewTransaction();
        group.setProperty ("name", text, &undo);
    }
    return 1;
}

void PatchGroupPropertiesComponent::buttonClicked (juce::Button* button)
{
    const int result = button == &okButton ? confirm() : 0;
    // The name is already stored by now; outside a dialog window the rename stays and nothing is
    // closed.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}
