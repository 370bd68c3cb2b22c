#pragma once

#include "ui/dialogs/PanelDialogs.h"
#include "controller/core/StrumwellDeviceDelegate.h"
#include "library/PatchPoolItem.h"
#include "library/pool/PoolPanelComponent.h"

#include <atomic>
#include <functional>
#include <memory>

class SW;

// The Patch Pool panel: a titled tree of groups and patches over the pool store, with the
// context menu, drag and drop, copying to the device and restoring backups.
class PatchPoolComponent : public PoolPanelComponent, public StrumwellDeviceDelegate
{
public:
    // What the panel shows outside itself; tests put their own in. Its wait dialog is a restore's.
    using Dialogs = PanelDialogs;

    PatchPoolComponent();
    PatchPoolComponent (SW& sw, juce::File documents, juce::File legacy, juce::UndoManager& undoManager,
                        Dialogs dialogs = {}, PoolClock clock = PoolClock::system());
    ~PatchPoolComponent() override;

    void deviceStateChanged() override;
    void effectListChanged() override;
    void patchListChanged() override;

    static juce::File getPatchesFolder();
    void importLegacyPool();
    int addPatchFiles (const juce::StringArray& paths, const juce::String& groupName, bool isBackup);
    int addPatches (std::vector<DevicePatch*>& patches, int insertIndex, bool isBackup, juce::String groupName);
    // A patch file, its undo and its node under parent at index (the store's work).
    bool addPatch (DevicePatch& patch, juce::ValueTree& parent, int index);
    // The store's file writer with the current time for the suffix.
    static juce::File writePatchFile (DevicePatch& patch, juce::File folder, bool addTimeSuffix, juce::String prefix);
    static bool fillPatchNode (juce::File file, juce::ValueTree& node);
    void removeEmptyGroups (PatchPoolItem& root);
    static void getSelectedTrees (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& out);
    static void getSelectedPatchTrees (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& out);
    int getNumSelectedPatches();

    void copySelectionToDevice (int firstSlot);
    void restoreBackup();
    bool isBackupGroupSelected();

    // "Copy to Device" of the item's menu.
    bool canCopyToDevice (const PatchPoolItem& item) const;
    bool isConnected() const;

    SW& getController() { return sw; }
    Dialogs& getDialogs() { return dialogs; }
    PatchPoolItem* getRootItem() { return static_cast<PatchPoolItem*> (getRootPanelItem()); }
    bool isRestoringBackup() const { return restoringBackup.load(); }

    // The device rows a "PatchListRows" drag carries, asked of its source; none while unset.
    std::function<std::vector<int> (juce::Component* source)> selectedDeviceRows;

    std::atomic<bool> restoringBackup { false };
    int selectedDeviceSlot = -1;

protected:
    juce::String getTitle() const override;
    std::unique_ptr<PoolPanelItem> createRootItem() override;

private:
    void recheckMarks();
    // Tells how many of the patches could not be written into the pool (nothing when none).
    void tellFailedAdds (int failed, int total);

    SW& sw;
    juce::File legacy;
    Dialogs dialogs;
    juce::Component::SafePointer<PatchPoolComponent> self;
};
