/*
 * Lets the user edit one patch's name and comment beside a read-only list of its effects. The
 * constructor fills the editors from the patch, so the pointer must not be null, and nothing is
 * written to the patch until OK compares the editors with it. Clicks and the Escape key both
 * arrive in buttonClicked, and finish keeps the result before ending the modal state.
 * effectListText is static and takes its slot count and effect list as arguments, so it needs no
 * open dialog.
 */
#include "ui/dialogs/PatchPropertiesComponent.h"

#include "ui/dialogs/ModalDialog.h"
#include "ui/look/AppFont.h"
#include "ui/widgets/SWCharacterRestrictionFilter.h"
#include "controller/core/SW.h"
#include "protocol/effects/VdlEffectList.h"
#include "protocol/patch/DevicePatch.h"

namespace
{
const juce::Colour background (28, 32, 38);
const juce::Colour captionText (212, 236, 243);

juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

void setUpCaption (juce::Label& label, const char* text)
{
    label.setText (TRANS (text), juce::dontSendNotification);
    label.setFont (getAppFont (juce::Font::bold, 14.0f));
    label.setColour (juce::Label::textColourId, captionText);
    label.setJustificationType (juce::Justification::centredRight);
    label.setEditable (false, false, false);
}

juce::String slotLine (int slot)
{
    return "(" + juce::String (slot) + ")";
}
} // namespace

PatchPropertiesComponent::PatchPropertiesComponent (DevicePatch* patchToEdit) : patch (patchToEdit)
{
    setUpCaption (nameLabel, NEEDS_TRANS ("Patch Name"));
    setUpCaption (commentLabel, NEEDS_TRANS ("Comment"));
    setUpCaption (effectLabel, NEEDS_TRANS ("Effect"));

    // The device pads names with spaces to 10 characters; the padding is not the user's text.
    nameEditor.setText (fromUtf8 (patch->name).trimEnd(), false);
    nameEditor.setSelectAllWhenFocused (true);
    nameEditor.setEscapeAndReturnKeysConsumed (false);
    // The editor owns the filter from here on (the final true). Its limit of 10 is the length the
    // device pads names to.
    nameEditor.setInputFilter (new SWCharacterRestrictionFilter (SWCharacterRestrictionFilter::nameCharacters, 10, false),
                               true);

    commentEditor.setMultiLine (true, true);
    commentEditor.setReturnKeyStartsNewLine (true);
    commentEditor.setSelectAllWhenFocused (true);
    commentEditor.setText (fromUtf8 (patch->comment), false);
    // English passes a set of comment characters; the other languages pass an empty set and a
    // different last argument. The limit of 200 is the same for both.
    if (ModalDialog::language() == "en")
        commentEditor.setInputFilter (
            new SWCharacterRestrictionFilter (SWCharacterRestrictionFilter::commentCharacters, 200, false), true);
    else
        commentEditor.setInputFilter (new SWCharacterRestrictionFilter ({}, 200, true), true);

    auto* sw = SW::getInstance();
    effectListEditor.setMultiLine (true, true);
    effectListEditor.setReadOnly (true);
    // The text is built once, so an effect whose record finishes loading later keeps its slot
    // number here until a new dialog is made.
    effectListEditor.setText (effectListText (*patch, sw->getPatchSupport().level, sw->getDeviceEffects()), false);

    okButton.setButtonText (TRANS ("OK"));
    cancelButton.setButtonText (TRANS ("Cancel"));
    okButton.addListener (this);
    cancelButton.addListener (this);

    for (auto* child : std::initializer_list<juce::Component*> { &nameLabel, &commentLabel, &effectLabel, &nameEditor,
                                                                 &commentEditor, &effectListEditor, &okButton,
                                                                 &cancelButton })
        addAndMakeVisible (child);
}

// Each pass writes the line of one slot, or of two when the entry spans the next. With 4 slots and
// the units A (two slots) and B, slot 1 gives "A" and "(A)", slot 3 gives "B", and slot 4 has no
// unit left and gives "(4)".
juce::String PatchPropertiesComponent::effectListText (const DevicePatch& patch, int slotCount, VdlEffectList& effects)
{
    // Walks the unit entries themselves, so an effect the list does not know keeps its slot
    // instead of shifting the lines after it.
    juce::String text;
    // Units are counted apart from slots because a two-slot effect uses up one entry but two
    // lines.
    size_t unit = 0;
    for (int slot = 1; slot <= slotCount; ++slot)
    {
        if (unit >= patch.unitParams.size())
        {
            text << slotLine (slot) << "\n";
            continue;
        }
        const auto& entry = patch.unitParams[unit++];
        // The device's record, else the library's, as the patch's effect lookup finds them.
        const auto* effect = entry.effectId == 0 ? nullptr : effects.find ((uint32_t) entry.effectId, 0, false);
        // A record still loading is being written by its loader thread.
        const juce::String name = effect != nullptr && effect->isLoadFinished() ? fromUtf8 (effect->getDisplayName (true))
                                                                                : juce::String();
        // The name is empty for effect id 0, for an effect the list does not find and for one
        // still loading; all three show the slot number.
        text << (name.isEmpty() ? slotLine (slot) : name) << "\n";
        // An entry that spans past the last slot gets no second line, so the text has exactly
        // slotCount lines.
        if (entry.spansNextSlot && slot < slotCount)
        {
            ++slot;
            // A nameless two-slot entry at slot 2 gives "(2)" and then "(3)", because slot has
            // already moved on.
            text << "(" << (name.isEmpty() ? juce::String (slot) : name) << ")\n";
        }
    }
    return text;
}

void PatchPropertiesComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void PatchPropertiesComponent::resized()
{
    nameLabel.setBounds (16, 26, 80, 14);
    commentLabel.setBounds (16, 66, 80, 14);
    effectLabel.setBounds (16, 148, 80, 14);
    nameEditor.setBounds (108, 21, 208, 26);
    commentEditor.setBounds (108, 61, 208, 68);
    effectListEditor.setBounds (108, 143, 208, 145);
    okButton.setBounds (108, getHeight() - 42, 44, 26);
    cancelButton.setBounds (198, getHeight() - 42, 80, 26);
}

bool PatchPropertiesComponent::keyPressed (const juce::KeyPress& key)
{
    // Return belongs to the multi-line comment.
    return ModalDialog::answerKey (key, *this, nullptr, cancelButton) || juce::Component::keyPressed (key);
}

void PatchPropertiesComponent::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        bool changed = false;
        const auto name = nameEditor.getText();
        // Trailing spaces are dropped on both sides, so a stored "Lead      " against an untouched
        // "Lead" is no change, and neither is a space typed at the end.
        if (name.trimEnd() != fromUtf8 (patch->name).trimEnd())
        {
            patch->name = name.toStdString();
            changed = true;
        }
        const auto comment = commentEditor.getText();
        // Unlike the name, the comment is compared exactly: one added space or line break at its
        // end counts as a change.
        if (comment != fromUtf8 (patch->comment))
        {
            patch->comment = comment.toStdString();
            changed = true;
        }
        // OK without an edit gives the same result as Cancel, so the opener has nothing to write.
        finish (changed ? 1 : 0);
    }
    else if (button == &cancelButton)
    {
        finish (0);
    }
}

void PatchPropertiesComponent::finish (int result)
{
    chosenResult = result;
    ModalDialog::end (*this, result);
}
