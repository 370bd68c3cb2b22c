#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class NewsBrowserComponent;

// One node of the news tree: a heading (a model, "LATEST UPDATE", a patch group) or an entry
// (an update date, a patch) whose url opens in the web view. Follows its node's changes.
class NewsNavItem : public juce::TreeViewItem, public juce::ValueTree::Listener
{
public:
    NewsNavItem (juce::ValueTree node, NewsBrowserComponent* browser);
    ~NewsNavItem() override;

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    void itemClicked (const juce::MouseEvent& e) override;
    void itemSelectionChanged (bool isNowSelected) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree& tree) override;

    void refreshSubItems();
    // A model or a section: everything without a page of its own, also a section left empty.
    bool isHeading() const;
    const juce::ValueTree& getNode() const { return node; }

private:
    void childrenChanged (const juce::ValueTree& parent);

    juce::ValueTree node;
    NewsBrowserComponent* browser;
};
