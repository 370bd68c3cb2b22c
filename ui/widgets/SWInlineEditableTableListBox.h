#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A table whose editable cells (SWEditableLabelCellComponent) take their text from the list and
// give the committed text back to it.
class SWInlineEditableTableListBox : public juce::TableListBox
{
public:
    SWInlineEditableTableListBox (const juce::String& componentName, juce::TableListBoxModel* model);

    virtual juce::String getCellText (int columnId, int row);
    virtual void setCellText (int columnId, int row, const juce::String& text);
};
