/*
 * Shows one value of the owning list and lets the user edit it in place. The list assigns a
 * position with setRowAndColumn(), which pulls the text from the owner; a committed edit goes back
 * through textWasEdited(). maxLength shapes the edit: it decides between one line and several,
 * which input filter is installed and what Return does. Mouse events are passed on to the row
 * component, with coordinates converted to it.
 */
#include "ui/widgets/SWEditableLabelCellComponent.h"

#include "ui/widgets/SWCharacterRestrictionFilter.h"
#include "ui/widgets/SWInlineEditableTableListBox.h"
#include "protocol/support/ApplicationProperties.h"

SWEditableLabelCellComponent::SWEditableLabelCellComponent (SWInlineEditableTableListBox& list)
    : juce::Label ({}, {}), owner (&list)
{
    // A single click does not edit, a double-click does, and losing focus keeps the typed text
    // instead of discarding it.
    setEditable (false, true, false);
    setColour (juce::Label::textColourId, juce::Colour (0, 0, 0));
}

void SWEditableLabelCellComponent::setRowAndColumn (int newRow, int newColumnId)
{
    // Lists refresh their rows on every layout pass; setting the text would close an open edit.
    if (isBeingEdited() && newRow == row && newColumnId == columnId)
        return;
    row = newRow;
    columnId = newColumnId;
    setText (owner->getCellText (columnId, row), juce::dontSendNotification);
}

juce::TextEditor* SWEditableLabelCellComponent::createEditorComponent()
{
    auto* textEditor = new juce::TextEditor (getName());
    textEditor->applyFontToAllText (getLookAndFeel().getLabelFont (*this));
    // Return is not handed to the editor as a newline key, so it still reaches
    // textEditorReturnKeyPressed(), which decides what it does.
    if (maxLength > 10)
        textEditor->setMultiLine (true, true);
    copyAllExplicitColoursTo (*textEditor);

    // The label's editing colours have ids of their own that a text editor does not look up, so
    // those set explicitly are mapped to the editor's ids.
    const std::pair<int, int> editingColours[] {
        { textWhenEditingColourId, juce::TextEditor::textColourId },
        { backgroundWhenEditingColourId, juce::TextEditor::backgroundColourId },
        { outlineWhenEditingColourId, juce::TextEditor::focusedOutlineColourId },
    };
    for (const auto& [from, to] : editingColours)
        if (isColourSpecified (from))
            textEditor->setColour (to, findColour (from));
    return textEditor;
}

void SWEditableLabelCellComponent::editorShown (juce::TextEditor* textEditor)
{
    juce::Label::editorShown (textEditor);
    if (textEditor == nullptr || maxLength <= 0)
        return;

    juce::String language = "en";
    // Read whenever an editor opens, so a changed language applies from the next edit.
    if (auto* settings = getApplicationProperties().getUserSettings())
        language = settings->getValue ("language", "en");

    // Long texts in another language may use any character with a Shift-JIS form and are limited
    // in bytes: a limit of 16 holds 8 two-byte characters. Otherwise the limit counts characters
    // from the name set. The editor owns the filter in both cases.
    if (language != "en" && maxLength > 10)
        textEditor->setInputFilter (new SWCharacterRestrictionFilter ({}, maxLength, true), true);
    else
        textEditor->setInputFilter (
            new SWCharacterRestrictionFilter (SWCharacterRestrictionFilter::nameCharacters + "\n", maxLength, false),
            true);
}

void SWEditableLabelCellComponent::textWasEdited()
{
    owner->setCellText (columnId, row, getText());
}

void SWEditableLabelCellComponent::textEditorTextChanged (juce::TextEditor& textEditor)
{
    // Text set while the cell is not being typed in (a paste from elsewhere) commits at once.
    if (getCurrentTextEditor() != nullptr && ! (hasKeyboardFocus (true) || isCurrentlyBlockedByAnotherModalComponent()))
        juce::Label::textEditorReturnKeyPressed (textEditor);
}

void SWEditableLabelCellComponent::textEditorReturnKeyPressed (juce::TextEditor& textEditor)
{
    if (maxLength <= 10)
    {
        juce::Label::textEditorReturnKeyPressed (textEditor);
        return;
    }
    // With text selected Return does nothing, so it cannot replace the selection. The newline
    // passes through the input filter, which is why editorShown() adds it to the allowed
    // characters.
    if (textEditor.getHighlightedRegion().isEmpty())
        textEditor.insertTextAtCaret ("\n");
}

void SWEditableLabelCellComponent::inputAttemptWhenModal()
{
    // An open edit is modal, so a click elsewhere arrives here. It commits, which gives multi-line
    // cells a way to finish, since Return does not.
    if (auto* textEditor = getCurrentTextEditor())
        juce::Label::textEditorReturnKeyPressed (*textEditor);
}

juce::Component* SWEditableLabelCellComponent::rowComponent() const
{
    // Looked up for each event, since a list reuses its row components as it scrolls.
    return owner->getComponentForRowNumber (row);
}

void SWEditableLabelCellComponent::forward (const juce::MouseEvent& event,
                                            void (juce::Component::*handler) (const juce::MouseEvent&))
{
    if (auto* target = rowComponent())
        (target->*handler) (event.getEventRelativeTo (target));
}

void SWEditableLabelCellComponent::mouseEnter (const juce::MouseEvent& event)
{
    forward (event, &juce::Component::mouseEnter);
}

void SWEditableLabelCellComponent::mouseExit (const juce::MouseEvent& event)
{
    forward (event, &juce::Component::mouseExit);
}

void SWEditableLabelCellComponent::mouseDown (const juce::MouseEvent& event)
{
    forward (event, &juce::Component::mouseDown);
    juce::Label::mouseDown (event);
}

void SWEditableLabelCellComponent::mouseDrag (const juce::MouseEvent& event)
{
    forward (event, &juce::Component::mouseDrag);
}

void SWEditableLabelCellComponent::mouseUp (const juce::MouseEvent& event)
{
    // The label's own handler is left out; it serves single-click editing, which the constructor
    // turns off.
    forward (event, &juce::Component::mouseUp);
}
