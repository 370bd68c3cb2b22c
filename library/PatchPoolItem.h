/*
 * Declares the tree row that shows a pool node and carries its actions. The panel creates the root
 * row, and rows create their sub-rows with the same owner and undo manager. Compatibility marks
 * are cached here for painting and dragging, and must be refreshed when the device changes.
 */
#pragma once

#include "library/pool/PoolPanelItem.h"

class PatchPoolComponent;

// One row of the Patch Pool's tree: a group or a patch (the hidden root holds the top level).
class PatchPoolItem : public PoolPanelItem
{
public:
    enum MenuId
    {
        // Numbering starts at 1 because a JUCE popup menu returns 0 when it is dismissed.
        copyToDeviceId = 1,
        deleteId = 2,
        undoId = 3,
        propertiesId = 4
    };

    PatchPoolItem (juce::ValueTree node, PatchPoolComponent& owner, juce::UndoManager* undoManager);

    void paintItem (juce::Graphics& g, int width, int height) override;
    juce::var getDragSourceDescription() override;
    void filesDropped (const juce::StringArray& files, int insertIndex) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex) override;

    bool updateCompatibility();
    void refreshSubItems() override;
    juce::PopupMenu buildMenu() override;
    void handleMenuResult (int id) override;
    void showProperties();
    bool isBackupGroup() const;
    bool isPatch() const;
    void copyToDevice (int slot);

    bool isCompatible() const { return compatible; }
    bool hasMissingEffects() const { return missingEffects; }

protected:
    std::unique_ptr<PoolPanelItem> createSubItem (juce::ValueTree child) override;
    void openDialog() override { showProperties(); }

private:
    // Not owned; the panel must outlive its rows.
    PatchPoolComponent* owner;
    // Both defaults match the state without a device, so a new row shows no warning before its
    // first check.
    bool compatible = true;
    bool missingEffects = false;
};
