#pragma once

#include "controller/core/StrumwellDeviceDelegate.h"
#include "library/PatchPoolItem.h"
#include "library/store/PoolStore.h"
#include "library/store/Serializable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class SW;

// The Patch Pool panel: a titled tree of groups and patches over the pool store, with the
// context menu, drag and drop, copying to the device and restoring backups.
class PatchPoolComponent : public juce::Component,
                           public Serializable,
                           public juce::DragAndDropContainer,
                           public StrumwellDeviceDelegate,
                           public juce::ChangeBroadcaster
{
public:
    // What the panel shows outside itself; tests put their own in.
    struct Dialogs
    {
        // Runs the content modally and returns its result; owns the content.
        std::function<int (juce::Component* content, const juce::String& title, int width, int height)> run;
        std::function<void (const juce::String& message)> showMessage;
        // The button-less wait dialog of a restore.
        std::function<void (const juce::String& message)> showWait;
        std::function<void()> closeWait;
    };

    PatchPoolComponent();
    PatchPoolComponent (SW& sw, juce::File documents, juce::File legacy, juce::UndoManager& undoManager,
                        Dialogs dialogs = {}, PoolClock clock = PoolClock::system());
    ~PatchPoolComponent() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void resized() override;

    void save() override;
    void load() override;
    void deviceStateChanged() override;
    void effectListChanged() override;
    void patchListChanged() override;
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                              juce::StringArray& files, bool& canMoveFiles) override;

    static juce::File getPatchesFolder();
    void importLegacyPool();
    int addPatchFiles (const juce::StringArray& paths, const juce::String& groupName, bool isBackup);
    int addPatches (std::vector<DevicePatch*>& patches, int insertIndex, bool isBackup, juce::String groupName);
    void deleteSelection();
    void removeEmptyGroups (PatchPoolItem& root);
    static void getSelectedTrees (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& out);
    static void getSelectedPatchTrees (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& out);
    int getNumSelectedPatches();

    void copySelectionToDevice (int firstSlot);
    void restoreBackup();
    bool isBackupGroupSelected();
    // A move of the selection under newParent, keeping the tree's openness.
    void moveSelection (juce::ValueTree newParent, int insertIndex);

    // "Copy to Device" of the item's menu.
    bool canCopyToDevice (const PatchPoolItem& item) const;
    bool isConnected() const;
    PoolStore::Selection getSelection() const;

    PoolStore& getStore() { return store; }
    SW& getController() { return sw; }
    Dialogs& getDialogs() { return dialogs; }
    juce::File getDocuments() const { return documents; }
    juce::TreeView& getTree() { return tree; }
    PatchPoolItem* getRootItem() { return rootItem.get(); }
    bool isRestoringBackup() const { return restoringBackup.load(); }

    // The device rows a "PatchListRows" drag carries, asked of its source; none while unset.
    std::function<std::vector<int> (juce::Component* source)> selectedDeviceRows;

    juce::TreeView tree;
    std::atomic<bool> restoringBackup { false };
    int selectedDeviceSlot = -1;

private:
    void recheckMarks();

    SW& sw;
    juce::File documents;
    juce::File legacy;
    juce::UndoManager& undo;
    Dialogs dialogs;
    PoolStore store;
    std::unique_ptr<PatchPoolItem> rootItem;
    juce::Component::SafePointer<PatchPoolComponent> self;
};
