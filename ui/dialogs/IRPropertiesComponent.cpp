/*
 * Lets the user edit the name of one tree node and confirm or cancel. Buttons and keys meet in
 * buttonClicked(), since keyPressed() has Escape and Return translated into clicks. OK writes the
 * name before finish() stores the result and ends the modal window.
 */
#include "ui/dialogs/IRPropertiesComponent.h"

#include "ui/dialogs/BlockCharsEditorFilter.h"
#include "ui/dialogs/ModalDialog.h"
#include "ui/look/AppFont.h"

// A ValueTree is a reference to shared data, so the copy in entry is the same node as the
// caller's, and renaming it changes the original.
IRPropertiesComponent::IRPropertiesComponent (juce::ValueTree node) : entry (node)
{
    nameLabel.setText (TRANS ("Name"), juce::dontSendNotification);
    nameLabel.setFont (getAppFont (juce::Font::bold, 13.0f));
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (212, 236, 243));
    nameLabel.setJustificationType (juce::Justification::centredRight);
    nameLabel.setEditable (false, false, false);

    nameEditor.setText (entry.getProperty ("name").toString(), false);
    nameEditor.setSelectAllWhenFocused (true);
    // Lets Escape and Return travel on from the focused editor to keyPressed(); otherwise the
    // editor would swallow them.
    nameEditor.setEscapeAndReturnKeysConsumed (false);
    // The true hands ownership of the filter to the editor, which deletes it.
    nameEditor.setInputFilter (new BlockCharsEditorFilter(), true);

    okButton.setButtonText (TRANS ("OK"));
    cancelButton.setButtonText (TRANS ("Cancel"));
    okButton.addListener (this);
    cancelButton.addListener (this);

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (nameEditor);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
}

void IRPropertiesComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (28, 32, 38));
}

void IRPropertiesComponent::resized()
{
    nameLabel.setBounds (6, 26, 90, 14);
    nameEditor.setBounds (108, 21, 208, 26);
    okButton.setBounds (108, getHeight() - 42, 44, 26);
    cancelButton.setBounds (198, getHeight() - 42, 80, 26);
}

bool IRPropertiesComponent::keyPressed (const juce::KeyPress& key)
{
    // Keys that the dialog doesn't answer go on to the base class.
    return ModalDialog::answerKey (key, *this, &okButton, cancelButton) || juce::Component::keyPressed (key);
}

void IRPropertiesComponent::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        ModalDialog::rename (entry, nameEditor.getText());
        finish (1);
    }
    else if (button == &cancelButton)
    {
        finish (0);
    }
}

void IRPropertiesComponent::finish (int result)
{
    // The result is kept here as well, because ending does nothing when there is no surrounding
    // dialog window.
    chosenResult = result;
    ModalDialog::end (*this, result);
}
