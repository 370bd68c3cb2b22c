/*
 * Hands name and model to the JUCE table and supplies default cell text hooks.
 */
#include "ui/widgets/SWInlineEditableTableListBox.h"

SWInlineEditableTableListBox::SWInlineEditableTableListBox (const juce::String& listName,
                                                            juce::TableListBoxModel* tableModel)
    : juce::TableListBox (listName, tableModel)
{
}

// Each cell reads as empty unless a subclass overrides this.
juce::String SWInlineEditableTableListBox::getCellText (int, int)
{
    return {};
}

// The default drops the text.
void SWInlineEditableTableListBox::setCellText (int, int, const juce::String&)
{
}
