/*
 * Edits one patch's name and comment in place through the reference it is given. The constructor
 * copies both texts into the editors, and nothing is written back until OK runs confirm(). Each
 * button then ends the enclosing dialog's modal state, and Escape takes the Cancel path. The patch
 * must outlive this component, which keeps only a pointer to it.
 */
#include "app/dialogs/PatchPropertiesComponent.h"

#include "app/look/AppFont.h"

PatchPropertiesComponent::PatchPropertiesComponent (DevicePatch& edited)
    : okButton (TRANS ("OK")), cancelButton (TRANS ("Cancel")), patch (&edited)
{
    for (auto* label : { &nameLabel, &commentLabel })
    {
        label->setFont (getAppFont (juce::Font::bold, 14.0f));
        label->setColour (juce::Label::textColourId, juce::Colour (212, 236, 243));
        label->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (label);
    }
    nameLabel.setText (TRANS ("Patch Name"), juce::dontSendNotification);
    commentLabel.setText (TRANS ("Comment"), juce::dontSendNotification);

    nameEditor.setText (juce::String::fromUTF8 (edited.name.c_str()), false);
    nameEditor.setSelectAllWhenFocused (true);
    // The limit filters what the user enters; setText does not pass through it, so a longer stored
    // name is shown whole.
    nameEditor.setInputRestrictions (10);
    commentEditor.setMultiLine (true, true);
    commentEditor.setReturnKeyStartsNewLine (true);
    commentEditor.setSelectAllWhenFocused (true);
    commentEditor.setInputRestrictions (200);
    commentEditor.setText (juce::String::fromUTF8 (edited.comment.c_str()), false);
    addAndMakeVisible (nameEditor);
    addAndMakeVisible (commentEditor);
    for (auto* button : { &okButton, &cancelButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }
}

void PatchPropertiesComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (28, 32, 38));
}

void PatchPropertiesComponent::resized()
{
    nameLabel.setBounds (16, 26, 80, 14);
    commentLabel.setBounds (16, 66, 80, 14);
    nameEditor.setBounds (108, 21, 208, 26);
    commentEditor.setBounds (108, 61, 208, 68);
    // The buttons follow the bottom edge: 42 up with a height of 26 leaves a margin of 16.
    okButton.setBounds (108, getHeight() - 42, 44, 26);
    cancelButton.setBounds (198, getHeight() - 42, 80, 26);
}

bool PatchPropertiesComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // triggerClick posts the click, so buttonClicked runs after this method has returned.
        cancelButton.triggerClick();
        return true;
    }
    return juce::Component::keyPressed (key);
}

// Each text is compared as UTF-8 with the stored one and assigned only when it differs, so OK
// without edits returns 0, the same result as Cancel.
int PatchPropertiesComponent::confirm()
{
    bool changed = false;
    const auto name = nameEditor.getText().toStdString();
    const auto comment = commentEditor.getText().toStdString();
    if (name != patch->name)
    {
        patch->name = name;
        changed = true;
    }
    if (comment != patch->comment)
    {
        patch->comment = comment;
        changed = true;
    }
    return changed ? 1 : 0;
}

void PatchPropertiesComponent::buttonClicked (juce::Button* button)
{
    const int result = button == &okButton ? confirm() : 0;
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}
