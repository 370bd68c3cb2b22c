#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class IRPoolComponent;

// One row of the IR Pool's tree: a group or an IR (the hidden root holds the top level).
class IRPoolItem : public juce::TreeViewItem, public juce::ValueTree::Listener
{
public:
    enum MenuId
    {
        renameId = 1,
        deleteId = 2,
        undoId = 3
    };

    IRPoolItem (juce::ValueTree node, IRPoolComponent& owner, juce::UndoManager* undoManager);
    ~IRPoolItem() override;

    bool mightContainSubItems() override { return node.getNumChildren() > 0; }
    juce::String getUniqueName() const override { return node["name"].toString(); }
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override { return 26; }
    void paintItem (juce::Graphics& g, int width, int height) override;
    void itemClicked (const juce::MouseEvent& e) override;
    void itemDoubleClicked (const juce::MouseEvent& e) override;
    void itemSelectionChanged (bool isNowSelected) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int insertIndex) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex) override;

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree&) override {}

    void refreshSubItems();
    void showPopupMenu();
    juce::PopupMenu buildMenu();
    void handleMenuResult (int id);
    void showRenameDialog();
    bool isIR() const;
    static void moveItems (IRPoolComponent& pool, juce::ValueTree newParent, int insertIndex);

    const juce::ValueTree& getNode() const { return node; }

private:
    void childrenChanged (juce::ValueTree& parent);

    juce::ValueTree node;
    IRPoolComponent* owner;
    juce::UndoManager* undoManager;
};
