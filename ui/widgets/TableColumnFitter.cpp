/*
 * Listens to the table's vertical scroll bar and refits the columns when it shows or hides; the
 * table must outlive this object, whose destructor still uses it.
 */
#include "ui/widgets/TableColumnFitter.h"

TableColumnFitter::TableColumnFitter (juce::TableListBox& tableToFit) : table (tableToFit)
{
    table.getVerticalScrollBar().addComponentListener (this);
}

TableColumnFitter::~TableColumnFitter()
{
    table.getVerticalScrollBar().removeComponentListener (this);
}

void TableColumnFitter::fit()
{
    if (fitting || ! table.getHeader().isStretchToFitActive())
        return;
    // Fitting may show or hide the bar once more: that call returns at once.
    const juce::ScopedValueSetter<bool> guard (fitting, true);
    table.getHeader().resizeAllColumnsToFit (table.getVisibleContentWidth());
    // Must follow the resize: the total read before it would be that of the old widths.
    table.setMinimumContentWidth (table.getHeader().getTotalWidth());
}

void TableColumnFitter::componentVisibilityChanged (juce::Component& component)
{
    if (&component == &table.getVerticalScrollBar())
        fit();
}
