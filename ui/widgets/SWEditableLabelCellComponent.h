#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SWInlineEditableTableListBox;

// An editable table cell: a double-click opens the editor, the committed text goes to the owning
// list. Other mouse activity goes to the row, so rows can still be selected and dragged over it.
// A limit above 10 makes the editor multi-line, where Return adds a line instead of committing.
class SWEditableLabelCellComponent : public juce::Label
{
public:
    explicit SWEditableLabelCellComponent (SWInlineEditableTableListBox& owner);

    void setRowAndColumn (int row, int columnId);
    void setMaxLength (int limit) { maxLength = limit; }

    int getRow() const { return row; }
    int getColumnId() const { return columnId; }

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void editorShown (juce::TextEditor* editor) override;
    void textWasEdited() override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void inputAttemptWhenModal() override;

private:
    juce::Component* rowComponent() const;
    void forward (const juce::MouseEvent& event, void (juce::Component::*handler) (const juce::MouseEvent&));

    SWInlineEditableTableListBox* owner;
    int row = 0;
    int columnId = 0;
    int maxLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SWEditableLabelCellComponent)
};
