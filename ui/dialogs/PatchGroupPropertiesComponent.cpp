/*
 * Shows a group node's name for editing beside its patch count and optional device text, and
 * writes the name back only on OK. The constructor reads the values once, so later changes to the
 * node do not reach an open dialog. Button clicks and the keys handled by answerKey both arrive in
 * buttonClicked, which goes on to finish; that records the result before it ends the modal state.
 */
#include "ui/dialogs/PatchGroupPropertiesComponent.h"

#include "ui/dialogs/BlockCharsEditorFilter.h"
#include "ui/dialogs/ModalDialog.h"
#include "ui/look/AppFont.h"

namespace
{
void setUpCaption (juce::Label& label, const char* text)
{
    label.setText (TRANS (text), juce::dontSendNotification);
    label.setFont (getAppFont (juce::Font::bold, 13.0f));
    label.setColour (juce::Label::textColourId, juce::Colour (212, 236, 243));
    label.setJustificationType (juce::Justification::centredRight);
    label.setEditable (false, false, false);
}

void setUpValue (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setEditable (false, false, false);
}
} // namespace

PatchGroupPropertiesComponent::PatchGroupPropertiesComponent (juce::ValueTree node) : group (node)
{
    setUpCaption (nameLabel, NEEDS_TRANS ("Group Name"));
    setUpCaption (countLabel, NEEDS_TRANS ("# Patches"));
    setUpCaption (deviceLabel, "Device");

    nameEditor.setText (group.getProperty ("name").toString(), false);
    nameEditor.setSelectAllWhenFocused (true);
    // Left unconsumed, Escape and Return travel on to this component's keyPressed, where they act
    // as Cancel and OK even while the name is being typed.
    nameEditor.setEscapeAndReturnKeysConsumed (false);
    nameEditor.setInputFilter (new BlockCharsEditorFilter(), true);

    setUpValue (countValue, juce::String (group.getNumChildren()));
    setUpValue (deviceValue, group.getProperty ("device").toString());

    okButton.setButtonText (TRANS ("OK"));
    cancelButton.setButtonText (TRANS ("Cancel"));
    okButton.addListener (this);
    cancelButton.addListener (this);

    for (auto* child : std::initializer_list<juce::Component*> { &nameLabel, &countLabel, &nameEditor, &countValue,
                                                                 &okButton, &cancelButton })
        addAndMakeVisible (child);
    // Without the property the two labels are not added as children and so are never drawn, though
    // their texts and bounds are still set.
    if (group.hasProperty ("device"))
    {
        addAndMakeVisible (deviceLabel);
        addAndMakeVisible (deviceValue);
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
    deviceLabel.setBounds (6, 106, 90, 14);
    nameEditor.setBounds (108, 21, 208, 26);
    countValue.setBounds (108, 66, 208, 14);
    deviceValue.setBounds (108, 106, 208, 14);
    // Starting 42 px above the bottom with a height of 26 leaves 16 px under the buttons at any
    // window height.
    okButton.setBounds (108, getHeight() - 42, 44, 26);
    cancelButton.setBounds (198, getHeight() - 42, 80, 26);
}

bool PatchGroupPropertiesComponent::keyPressed (const juce::KeyPress& key)
{
    return ModalDialog::answerKey (key, *this, &okButton, cancelButton) || juce::Component::keyPressed (key);
}

void PatchGroupPropertiesComponent::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        // A ValueTree refers to shared data, so this renames the opener's own node and not a copy.
        ModalDialog::rename (group, nameEditor.getText());
        finish (1);
    }
    else if (button == &cancelButton)
    {
        finish (0);
    }
}

void PatchGroupPropertiesComponent::finish (int result)
{
    chosenResult = result;
    ModalDialog::end (*this, result);
}
