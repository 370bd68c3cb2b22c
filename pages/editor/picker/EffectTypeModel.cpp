/*
 * Rows are child positions in the category's tree node, read afresh at each call. Choosing an
 * enabled row stores its index and effect id before the change message goes out, so a listener can
 * read both.
 */
#include "pages/editor/picker/EffectTypeModel.h"

#include "ui/look/AppFont.h"

int EffectTypeModel::getNumRows() { return tree.getNumChildren(); }

void EffectTypeModel::paintListBoxItem (int row, juce::Graphics& g, int width, int, bool selected)
{
    if (selected)
        g.fillAll (juce::Colour (54, 66, 80));
    const auto node = tree.getChild (row);
    if (! node.isValid())
        return;
    const bool enabled = node.getProperty ("enabled");
    g.setFont (getAppFont (juce::Font::plain, 14.0f));
    g.setColour (enabled ? juce::Colour (212, 236, 243) : juce::Colour (106, 118, 121));
    g.drawText (node.getProperty ("load").toString(), juce::Rectangle<int> (120, 3, 50, 14).getIntersection ({ width, 20 }),
                juce::Justification::centredRight, true);
    g.setColour (enabled ? juce::Colours::white : juce::Colour (85, 85, 85));
    g.drawText (node.getProperty ("name").toString(), 6, 3, 120, 14, juce::Justification::centredLeft, true);
}

void EffectTypeModel::selectedRowsChanged (int row)
{
    const auto node = tree.getChild (row);
    // A row out of range, such as -1 when nothing is selected, gives an invalid node. Like a
    // disabled row, it keeps the earlier selection and announces nothing.
    if (! node.isValid() || ! (bool) node.getProperty ("enabled"))
        return;
    selectedIndex = row;
    selectedEffectId = node.getProperty ("effectId");
    sendChangeMessage();
}
