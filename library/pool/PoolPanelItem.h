#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class PoolPanelComponent;

// One row of a pool panel's tree: a group or an entry (the hidden root holds the top level).
// Rows follow their node: property changes repaint, child changes rebuild the sub-items; an
// entry's row is repainted by its parent's.
class PoolPanelItem : public juce::TreeViewItem, public juce::ValueTree::Listener
{
public:
    PoolPanelItem (juce::ValueTree node, PoolPanelComponent& panel, juce::UndoManager* undoManager);
    ~PoolPanelItem() override;

    bool mightContainSubItems() override { return node.getNumChildren() > 0; }
    juce::String getUniqueName() const override { return node["name"].toString(); }
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override { return 26; }
    void itemClicked (const juce::MouseEvent& e) override;
    void itemDoubleClicked (const juce::MouseEvent& e) override;
    void itemSelectionChanged (bool isNowSelected) override;
    // Only files with the pool's extension, and at least one.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree&) override {}

    virtual void refreshSubItems();
    void showPopupMenu();
    virtual juce::PopupMenu buildMenu() = 0;
    virtual void handleMenuResult (int id) = 0;

    const juce::ValueTree& getNode() const { return node; }

    // Linux: JUCE's popup test knows only the right button; the control key counts too.
    static bool isPopupClick (const juce::MouseEvent& e);

    // Moves the nodes under newParent at insertIndex, keeping their order and the tree's
    // openness: the pool's store does the move in one transaction that also removes the groups
    // left empty and saves. undoManager must be the pool's (the store records there).
    static void moveItems (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& nodes, juce::ValueTree newParent,
                           int insertIndex, juce::UndoManager* undoManager);

protected:
    virtual std::unique_ptr<PoolPanelItem> createSubItem (juce::ValueTree child) = 0;
    // What a double click opens.
    virtual void openDialog() = 0;

    bool isEntryNode() const;
    // Only an open group (or root) that shows its entries takes entries dropped among them.
    bool showsSubItems() const { return getNumSubItems() > 0; }
    // A move of the pool's selection under this item's node.
    void moveSelectionHere (int insertIndex);
    bool isGroupNode() const;
    bool hasPoolExtension (const juce::String& path) const;
    // Files dropped on a group land at its place in front of it, not inside it.
    int fileDropIndex (int insertIndex) const;
    // A menu in the tree's look.
    juce::PopupMenu createMenu();
    // "Undo" of the menu: the undo may rebuild this item's parent, and this item with it.
    void undoAndSave();

    juce::ValueTree node;
    juce::UndoManager* undoManager;

private:
    void childrenChanged (juce::ValueTree& parent);

    PoolPanelComponent* panel;
};
