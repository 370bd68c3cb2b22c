#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class EffectPoolInfoComponent;

// One row of the Effect Pool's tree: a category group or an effect (the hidden root holds the
// groups). Rows follow their node: property changes repaint, child changes rebuild the sub-items.
class EffectPoolItem : public juce::TreeViewItem, public juce::ValueTree::Listener
{
public:
    EffectPoolItem (juce::ValueTree node, juce::UndoManager* undoManager, EffectPoolInfoComponent* infoPanel);
    ~EffectPoolItem() override;

    bool mightContainSubItems() override { return node.getNumChildren() > 0; }
    juce::String getUniqueName() const override { return node["name"].toString(); }
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override { return 26; }
    void paintItem (juce::Graphics& g, int width, int height) override;
    void itemSelectionChanged (bool isNowSelected) override;
    juce::var getDragSourceDescription() override { return "EffectPoolItem"; }
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override { return false; }

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree&) override {}

    void refreshSubItems();

    const juce::ValueTree& getNode() const { return node; }
    // The row's text colour by its marks, and whether it shows the "NEW" badge.
    juce::Colour textColour() const;
    bool showsNewBadge() const;

private:
    void childrenChanged (juce::ValueTree& parent);

    juce::ValueTree node;
    juce::UndoManager* undoManager;
    EffectPoolInfoComponent* infoPanel;
};
