#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps a stretch-to-fit table's columns fitted when its vertical scroll bar comes or goes with
// the rows. The table fits them only when it is resized: a bar that shows later narrows the
// visible width, the columns overhang it, and a horizontal scroll bar shows although they fit.
class TableColumnFitter : private juce::ComponentListener
{
public:
    explicit TableColumnFitter (juce::TableListBox& table);
    ~TableColumnFitter() override;

    // Fits the columns to the width the rows have now.
    void fit();

private:
    void componentVisibilityChanged (juce::Component& component) override;

    juce::TableListBox& table;
    bool fitting = false;

    JUCE_DECLARE_NON_COPYABLE (TableColumnFitter)
};
