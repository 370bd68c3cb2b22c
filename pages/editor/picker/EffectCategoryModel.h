#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

class SW;
class EffectTypeModel;

// The effect categories of the effect picker. Its tree (type "Effects") holds a node per
// category ("BYPASS" first, then in the order the device's effect list names them) with the
// effects of the category under it, sorted by their ids without the category byte.
class EffectCategoryModel : public juce::ListBoxModel, public juce::ChangeBroadcaster
{
public:
    EffectCategoryModel (SW& controller, EffectTypeModel* typeModel, int slot);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged (int row) override;

    // (category row, effect row) of the first effect with the id; (0, 0) when none has it.
    std::pair<int, int> findEffect (int effectId) const;
    const juce::ValueTree& getTree() const { return tree; }

    // The load text of an effect: its share of the device's capacity in whole percent.
    static juce::String loadText (float effectLoad, unsigned capacity);

private:
    void buildTree (int slot);

    SW& controller;
    juce::ValueTree tree { "Effects" };
    EffectTypeModel* typeModel;
};
