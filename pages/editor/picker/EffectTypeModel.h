#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The effects of one category of the effect picker: name, processor load, and greyed out when
// the slot cannot take them. Announces a change when the user selects an enabled row.
class EffectTypeModel : public juce::ListBoxModel, public juce::ChangeBroadcaster
{
public:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged (int row) override;

    // The category node shown (invalid: none).
    void setTree (juce::ValueTree category) { tree = std::move (category); }
    const juce::ValueTree& getTree() const { return tree; }
    int getSelectedIndex() const { return selectedIndex; }
    // The effect id of the row last selected that was enabled, taken at selection: a category
    // switch before the change message is delivered does not change what is sent. 0: none.
    int getSelectedEffectId() const { return selectedEffectId; }

private:
    juce::ValueTree tree;
    int selectedIndex = -1;
    int selectedEffectId = 0;
};
