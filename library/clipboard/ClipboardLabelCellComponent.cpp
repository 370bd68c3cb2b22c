/*
 * Lies over one row's name cell while the name is edited. The panel sets row and columnId and
 * opens the editor; a changed text goes to renameClip with those numbers, and the label hides
 * itself as the editor closes.
 */
#include "library/clipboard/ClipboardLabelCellComponent.h"

#include "ui/widgets/SWCharacterRestrictionFilter.h"
#include "library/clipboard/ClipboardComponent.h"

ClipboardLabelCellComponent::ClipboardLabelCellComponent (ClipboardComponent* ownerPanel) : owner (ownerPanel)
{
    // A double click edits, a single click does not, and losing the focus keeps the text.
    setEditable (false, true, false);
    setColour (juce::Label::textColourId, juce::Colours::black);
    setColour (juce::Label::textWhenEditingColourId, juce::Colours::black);
}

// A row scrolled out of view may have no component, and then the event is dropped. Positions are
// converted to the row's own coordinates.
void ClipboardLabelCellComponent::passOn (const juce::MouseEvent& e,
                                          void (juce::Component::*handler) (const juce::MouseEvent&))
{
    if (owner == nullptr)
        return;
    if (auto* rowComponent = owner->getComponentForRowNumber (row))
        (rowComponent->*handler) (e.getEventRelativeTo (rowComponent));
}

void ClipboardLabelCellComponent::mouseEnter (const juce::MouseEvent& e) { passOn (e, &juce::Component::mouseEnter); }
void ClipboardLabelCellComponent::mouseExit (const juce::MouseEvent& e) { passOn (e, &juce::Component::mouseExit); }
void ClipboardLabelCellComponent::mouseDrag (const juce::MouseEvent& e) { passOn (e, &juce::Component::mouseDrag); }
void ClipboardLabelCellComponent::mouseUp (const juce::MouseEvent& e) { passOn (e, &juce::Component::mouseUp); }

void ClipboardLabelCellComponent::mouseDown (const juce::MouseEvent& e)
{
    juce::Label::mouseDown (e);
    passOn (e, &juce::Component::mouseDown);
}

void ClipboardLabelCellComponent::textWasEdited()
{
    if (owner != nullptr)
        owner->renameClip (columnId, row, getText());
}

void ClipboardLabelCellComponent::editorShown (juce::TextEditor* shownEditor)
{
    // The editor takes ownership of the filter, and each new editor gets the current maxLength.
    shownEditor->setInputFilter (new SWCharacterRestrictionFilter (SWCharacterRestrictionFilter::nameCharacters, maxLength, false),
                            true);
}

void ClipboardLabelCellComponent::editorAboutToBeHidden (juce::TextEditor*)
{
    setVisible (false);
}
