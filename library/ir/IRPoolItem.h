/*
 * Declares the IR row that plugs its own menu, painting, rename dialog and drop rules into the
 * generic pool row; a double click and the menu both lead to showRenameDialog.
 */
#pragma once

#include "library/pool/PoolPanelItem.h"

class IRPoolComponent;

// One row of the IR Pool's tree: a group or an IR (the hidden root holds the top level).
class IRPoolItem : public PoolPanelItem
{
public:
    enum MenuId
    {
        // Ids start at 1 because JUCE reports 0 for a menu dismissed without a choice.
        renameId = 1,
        deleteId = 2,
        undoId = 3
    };

    IRPoolItem (juce::ValueTree node, IRPoolComponent& owner, juce::UndoManager* undoManager);

    void paintItem (juce::Graphics& g, int width, int height) override;
    juce::var getDragSourceDescription() override;
    void filesDropped (const juce::StringArray& files, int insertIndex) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex) override;

    juce::PopupMenu buildMenu() override;
    void handleMenuResult (int id) override;
    void showRenameDialog();
    bool isIR() const;

protected:
    std::unique_ptr<PoolPanelItem> createSubItem (juce::ValueTree child) override;
    void openDialog() override { showRenameDialog(); }

private:
    // The panel the base also holds, kept as its own type for the IR calls; not owned.
    IRPoolComponent* owner;
};
