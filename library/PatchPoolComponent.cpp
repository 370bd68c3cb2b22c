/*
 * Joins the pool store and its tree to the connected device: patches go into the store from files
 * or device rows, and out to the device through undoable write actions. Device notifications pass
 * their interface work to the message thread through a copy of a safe pointer, so a callback that
 * runs after the panel is gone does nothing. A restore spans several calls and is tracked by
 * restoringBackup: restoreBackup() sets it and opens the wait dialog, and the next patch list
 * notification takes it and closes the dialog. A disconnect clears the flag as well.
 */
#include "library/PatchPoolComponent.h"

#include "app/look/AppFont.h"
#include "app/widgets/SWDialogComponent.h"
#include "app/widgets/UndoManager.h"
#include "controller/core/SW.h"
#include "library/store/actions/WritePatchesToDeviceUndoAction.h"
#include "library/store/actions/DeviceStamp.h"
#include "protocol/patch/PatchBlock.h"
#include "protocol/support/AppUtils.h"

PatchPoolComponent::PatchPoolComponent()
    : PatchPoolComponent (*SW::getInstance(), AppUtils::GetDocumentsFolder(), AppUtils::GetLegacyFolder(),
                          getUndoManager())
{
}

PatchPoolComponent::PatchPoolComponent (SW& controller, juce::File documentsFolder, juce::File legacyFolder,
                                        juce::UndoManager& undoManager, Dialogs shown, PoolClock clock)
    : PoolPanelComponent (PoolTraits::patchPool(), std::move (documentsFolder), undoManager, std::move (clock)),
      sw (controller),
      legacy (std::move (legacyFolder)),
      dialogs (shown.withDefaults (&PoolPanelComponent::runPoolDialog))
{
    // Set before load() and the legacy import, so that a problem reported by either can be shown.
    store.onProblem = [this] (const juce::String& text) { dialogs.showMessage (text); };
    load();
    self = this; // made here, on the message thread; the notifications copy it
    // Comes after self is set: a notification that copied a null self would be dropped without
    // effect.
    sw.addListener (this);
    importLegacyPool();
}

PatchPoolComponent::~PatchPoolComponent()
{
    // Unregistered before the members are destroyed, so no new notification reaches a
    // half-destroyed panel. Callbacks already queued find their safe pointer null.
    sw.removeListener (this);
}

juce::File PatchPoolComponent::getPatchesFolder()
{
    return AppUtils::GetDocumentsFolder().getChildFile ("Patches");
}

juce::String PatchPoolComponent::getTitle() const
{
    return TRANS ("Patch Pool");
}

std::unique_ptr<PoolPanelItem> PatchPoolComponent::createRootItem()
{
    return std::make_unique<PatchPoolItem> (store.getRoot(), *this, &undo);
}

void PatchPoolComponent::importLegacyPool()
{
    store.importLegacy (legacy, juce::String (sw.getModelName()));
}

int PatchPoolComponent::addPatchFiles (const juce::StringArray& paths, const juce::String& groupName, bool isBackup)
{
    int failed = 0;
    // The store returns the successes and reports failures through the pointer, so the total is
    // their sum: 3 added and 2 failed reads as "2 of 5".
    const int added = store.addPatchFiles (paths, groupName, isBackup, juce::String (sw.getModelName()), &failed);
    tellFailedAdds (failed, added + failed);
    return added;
}

int PatchPoolComponent::addPatches (std::vector<DevicePatch*>& patches, int insertIndex, bool isBackup,
                                    juce::String groupName)
{
    // Without a connection the model is passed as an empty text, not as the controller's current
    // name.
    const auto model = sw.getState() == DeviceState::Connected ? juce::String (sw.getModelName()) : juce::String();
    const int added = store.addPatches (patches, insertIndex, isBackup, std::move (groupName), getSelection(), model);
    // A backup's caller tells how much of it was saved.
    if (! isBackup)
        tellFailedAdds ((int) patches.size() - added, (int) patches.size());
    return added;
}

void PatchPoolComponent::tellFailedAdds (int failed, int total)
{
    if (failed > 0)
        dialogs.showMessage (TRANS ("%1 of %2 patches could not be added to the Patch Pool.")
                                 .replace ("%1", juce::String (failed))
                                 .replace ("%2", juce::String (total)));
}

bool PatchPoolComponent::addPatch (DevicePatch& patch, juce::ValueTree& parent, int index)
{
    return store.addPatch (patch, parent, index).isValid();
}

juce::File PatchPoolComponent::writePatchFile (DevicePatch& patch, juce::File folder, bool addTimeSuffix, juce::String prefix)
{
    return PoolStore::writePatchFile (patch, std::move (folder), addTimeSuffix, std::move (prefix), juce::Time::currentTimeMillis());
}

bool PatchPoolComponent::fillPatchNode (juce::File file, juce::ValueTree& node)
{
    return PoolStore::fillPatchNode (std::move (file), node);
}

void PatchPoolComponent::removeEmptyGroups (PatchPoolItem&)
{
    store.removeEmptyGroups();
}

void PatchPoolComponent::getSelectedTrees (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& out)
{
    // A view that is not inside a Patch Pool leaves out untouched.
    if (auto* pool = view.findParentComponentOfClass<PatchPoolComponent>())
        pool->appendSelectedTrees (out);
}

void PatchPoolComponent::getSelectedPatchTrees (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& out)
{
    if (auto* pool = view.findParentComponentOfClass<PatchPoolComponent>())
        pool->appendSelectedEntryTrees (out);
}

int PatchPoolComponent::getNumSelectedPatches()
{
    return (int) PoolStore::selectedPatchTrees (getSelection()).size();
}

bool PatchPoolComponent::isConnected() const
{
    return sw.getState() == DeviceState::Connected;
}

void PatchPoolComponent::copySelectionToDevice (int firstSlot)
{
    const auto stamp = DeviceStamp::current (sw);
    // The negative test must precede the cast, which would turn -1 into a huge slot number.
    if (! stamp.valid || firstSlot < 0 || (size_t) firstSlot >= stamp.slotCount)
        return;
    // The second argument is the number of slots from firstSlot to the end: 50 slots and firstSlot
    // 47 give 3. The check above keeps this subtraction from wrapping round.
    const auto files = store.entryFiles (PoolStore::selectedPatchTrees (getSelection()), stamp.slotCount - (size_t) firstSlot);
    if (files.empty())
        return;
    // A transaction of its own lets one undo take back the whole copy without touching earlier
    // edits.
    undo.beginNewTransaction();
    undo.perform (new WritePatchesToDeviceUndoAction (sw, files, firstSlot));
}

bool PatchPoolComponent::isBackupGroupSelected()
{
    if (tree.getNumSelectedItems() != 1)
        return false;
    auto* item = dynamic_cast<PatchPoolItem*> (tree.getSelectedItem (0));
    // An empty backup group does not count, as it has nothing to restore.
    return item != nullptr && item->getNode().getNumChildren() > 0 && item->isBackupGroup();
}

void PatchPoolComponent::restoreBackup()
{
    if (! isBackupGroupSelected() || ! isConnected())
        return;
    const auto stamp = DeviceStamp::current (sw);
    std::vector<juce::ValueTree> children;
    // The cast needs no null check here, because isBackupGroupSelected() has already made it on
    // the same selected item.
    for (const auto& child : dynamic_cast<PatchPoolItem*> (tree.getSelectedItem (0))->getNode())
        children.push_back (child);
    const auto files = store.entryFiles (children, stamp.slotCount);
    if (files.empty())
        return;

    undo.beginNewTransaction();
    // Set before the write starts, so that a list notification arriving during perform() is
    // recognised as belonging to this restore.
    restoringBackup = true;
    dialogs.showWait (TRANS ("Restoring backup..."));
    auto* action = new WritePatchesToDeviceUndoAction (sw, files, 0);
    undo.perform (action);
    if (action->getNumWritten() == 0 && restoringBackup.exchange (false))
        dialogs.closeWait();
}

bool PatchPoolComponent::canCopyToDevice (const PatchPoolItem& item) const
{
    if (! isConnected())
        return false;
    // A backup is written from slot 0, so it needs no selected device row and its patches are not
    // checked here.
    if (item.isBackupGroup())
        return true;
    if (! item.isPatch() || ! item.isCompatible() || selectedDeviceSlot < 0)
        return false;
    // The lock covers reading the list's size, which the controller may change meanwhile. In a
    // list of 50, slot 49 passes and slot 50 does not.
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    return (size_t) selectedDeviceSlot < sw.getPatchList().size();
}

void PatchPoolComponent::recheckMarks()
{
    // The root is missing until the tree has been built. The panel itself is repainted only if
    // some row's mark changed.
    if (getRootItem() != nullptr && getRootItem()->updateCompatibility())
        repaint();
    tree.repaint();
}

void PatchPoolComponent::deviceStateChanged()
{
    const auto state = sw.getState();
    // States other than these two are passed over; the marks depend only on whether a device is
    // connected and on what it supports.
    if (state != DeviceState::Connected && state != DeviceState::Disconnected)
        return;
    if (state == DeviceState::Disconnected)
        restoringBackup = false; // a later list write must not close other dialogs
    juce::MessageManager::callAsync ([safe = self] {
        if (safe != nullptr)
            safe->recheckMarks();
    });
}

void PatchPoolComponent::effectListChanged()
{
    juce::MessageManager::callAsync ([safe = self] {
        if (safe != nullptr)
            safe->recheckMarks();
    });
}

void PatchPoolComponent::patchListChanged()
{
    // The exchange reads and clears the flag in one step, so ordinary list changes are ignored and
    // two notifications cannot both finish the same restore.
    if (! restoringBackup.exchange (false))
        return;
    // Read now rather than in the callback, where a later write could already have replaced the
    // result.
    const bool failed = sw.lastListWriteFailed();
    juce::MessageManager::callAsync ([safe = self, failed] {
        if (safe == nullptr)
            return;
        safe->dialogs.closeWait();
        if (failed)
            safe->dialogs.showMessage (TRANS ("The backup could not be restored completely."));
    });
}
