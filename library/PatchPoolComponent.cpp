#include "library/PatchPoolComponent.h"

#include "app/look/AppFont.h"
#include "app/widgets/SWDialogComponent.h"
#include "app/widgets/UndoManager.h"
#include "controller/core/SW.h"
#include "library/store/actions/WritePatchesToDeviceUndoAction.h"
#include "library/store/actions/DeviceStamp.h"
#include "protocol/patch/PatchBlock.h"
#include "protocol/support/AppUtils.h"

namespace
{
PatchPoolComponent::Dialogs withDefaults (PatchPoolComponent::Dialogs dialogs)
{
    if (! dialogs.run)
        dialogs.run = [] (juce::Component* content, const juce::String& title, int width, int height) {
            content->setSize (width, height);
            juce::DialogWindow::LaunchOptions options;
            options.content.setOwned (content);
            options.dialogTitle = title;
            options.dialogBackgroundColour = juce::Colour (28, 32, 38);
            options.useNativeTitleBar = false;
            options.resizable = false;
            options.escapeKeyTriggersCloseButton = true;
            return options.runModal();
        };
    if (! dialogs.showMessage)
        dialogs.showMessage = [] (const juce::String& message) {
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            SWDialogComponent::launch (new SWDialogComponent (message, true, false), TRANS ("VEXO Strumwell"), 352, 124);
        };
    if (! dialogs.showWait)
        dialogs.showWait = [] (const juce::String& message) {
            SWDialogComponent::launch (new SWDialogComponent (message, false, false), TRANS ("VEXO Strumwell"), 352, 124);
        };
    if (! dialogs.closeWait)
        dialogs.closeWait = [] { juce::ModalComponentManager::getInstance()->cancelAllModalComponents(); };
    return dialogs;
}
} // namespace

PatchPoolComponent::PatchPoolComponent()
    : PatchPoolComponent (*SW::getInstance(), AppUtils::GetDocumentsFolder(), AppUtils::GetLegacyFolder(),
                          getUndoManager())
{
}

PatchPoolComponent::PatchPoolComponent (SW& controller, juce::File documentsFolder, juce::File legacyFolder,
                                        juce::UndoManager& undoManager, Dialogs shown, PoolClock clock)
    : tree (juce::String()),
      sw (controller),
      documents (std::move (documentsFolder)),
      legacy (std::move (legacyFolder)),
      undo (undoManager),
      dialogs (withDefaults (std::move (shown))),
      store (PoolTraits::patchPool(), documents.getChildFile ("Patches"), documents.getChildFile ("Temp"), undoManager,
             std::move (clock))
{
    addAndMakeVisible (tree);
    tree.setDefaultOpenness (false);
    tree.setMultiSelectEnabled (true);
    if (! store.getFolder().isDirectory())
        store.getFolder().createDirectory();
    store.onProblem = [this] (const juce::String& text) { dialogs.showMessage (text); };
    load();
    tree.setRootItemVisible (false);
    tree.setColour (juce::TreeView::backgroundColourId, juce::Colour (41, 47, 57));
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colour (54, 66, 80));
    tree.setColour (juce::TreeView::dragAndDropIndicatorColourId, juce::Colour (246, 171, 109));
    self = this; // made here, on the message thread; the notifications copy it
    sw.addListener (this);
    importLegacyPool();
}

PatchPoolComponent::~PatchPoolComponent()
{
    sw.removeListener (this);
    tree.setRootItem (nullptr);
    const auto holding = documents.getChildFile ("Temp");
    if (holding.isDirectory())
        holding.deleteRecursively();
    rootItem.reset();
}

juce::File PatchPoolComponent::getPatchesFolder()
{
    return AppUtils::GetDocumentsFolder().getChildFile ("Patches");
}

void PatchPoolComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (41, 47, 57));
    g.setColour (juce::Colour (54, 66, 79));
    g.fillRect (0, 0, getWidth(), 30);
    juce::TableHeaderComponent header;
    header.addColumn (TRANS ("Patch Pool"), 1, getWidth());
    getLookAndFeel().drawTableHeaderColumn (g, header, TRANS ("Patch Pool"), 1, getWidth(), 35, false, false, 0);
}

bool PatchPoolComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::deleteKey))
        return true; // deleting goes through the menu only
    return juce::Component::keyPressed (key);
}

void PatchPoolComponent::focusOfChildComponentChanged (FocusChangeType)
{
    sendChangeMessage();
}

void PatchPoolComponent::resized()
{
    tree.setBounds (8, 48, getWidth() - 8, getHeight() - 48);
}

void PatchPoolComponent::save()
{
    store.saveIndex();
}

void PatchPoolComponent::load()
{
    store.load();
    auto fresh = std::make_unique<PatchPoolItem> (store.getRoot(), *this, &undo);
    tree.setRootItem (fresh.get());
    rootItem = std::move (fresh);
}

void PatchPoolComponent::importLegacyPool()
{
    store.importLegacy (legacy, juce::String (sw.getModelName()));
}

int PatchPoolComponent::addPatchFiles (const juce::StringArray& paths, const juce::String& groupName, bool isBackup)
{
    return store.addPatchFiles (paths, groupName, isBackup, juce::String (sw.getModelName()));
}

int PatchPoolComponent::addPatches (std::vector<DevicePatch*>& patches, int insertIndex, bool isBackup,
                                    juce::String groupName)
{
    const auto model = sw.getState() == DeviceState::Connected ? juce::String (sw.getModelName()) : juce::String();
    return store.addPatches (patches, insertIndex, isBackup, std::move (groupName), getSelection(), model);
}

PoolStore::Selection PatchPoolComponent::getSelection() const
{
    PoolStore::Selection selection;
    for (int i = 0; i < tree.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<PatchPoolItem*> (tree.getSelectedItem (i)))
        {
            auto* parent = item->getParentItem();
            selection.push_back ({ item->getNode(), parent != nullptr && parent->isSelected() });
        }
    return selection;
}

void PatchPoolComponent::deleteSelection()
{
    store.deleteSelection (getSelection());
}

void PatchPoolComponent::removeEmptyGroups (PatchPoolItem&)
{
    store.removeEmptyGroups();
}

void PatchPoolComponent::getSelectedTrees (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& out)
{
    if (auto* pool = view.findParentComponentOfClass<PatchPoolComponent>())
        for (const auto& node : PoolStore::selectedTrees (pool->getSelection()))
            out.add (new juce::ValueTree (node));
}

void PatchPoolComponent::getSelectedPatchTrees (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& out)
{
    if (auto* pool = view.findParentComponentOfClass<PatchPoolComponent>())
        for (const auto& node : PoolStore::selectedPatchTrees (pool->getSelection()))
            out.add (new juce::ValueTree (node));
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
    if (! stamp.valid || firstSlot < 0 || (size_t) firstSlot >= stamp.slotCount)
        return;
    const auto files = store.entryFiles (PoolStore::selectedPatchTrees (getSelection()), stamp.slotCount - (size_t) firstSlot);
    if (files.empty())
        return;
    undo.beginNewTransaction();
    undo.perform (new WritePatchesToDeviceUndoAction (sw, files, firstSlot));
}

bool PatchPoolComponent::isBackupGroupSelected()
{
    if (tree.getNumSelectedItems() != 1)
        return false;
    auto* item = dynamic_cast<PatchPoolItem*> (tree.getSelectedItem (0));
    return item != nullptr && item->getNode().getNumChildren() > 0 && item->isBackupGroup();
}

void PatchPoolComponent::restoreBackup()
{
    if (! isBackupGroupSelected() || ! isConnected())
        return;
    const auto stamp = DeviceStamp::current (sw);
    std::vector<juce::ValueTree> children;
    for (const auto& child : dynamic_cast<PatchPoolItem*> (tree.getSelectedItem (0))->getNode())
        children.push_back (child);
    const auto files = store.entryFiles (children, stamp.slotCount);
    if (files.empty())
        return;

    undo.beginNewTransaction();
    restoringBackup = true;
    dialogs.showWait (TRANS ("Restoring backup..."));
    auto* action = new WritePatchesToDeviceUndoAction (sw, files, 0);
    undo.perform (action);
    if (action->getNumWritten() == 0 && restoringBackup.exchange (false))
        dialogs.closeWait();
}

void PatchPoolComponent::moveSelection (juce::ValueTree newParent, int insertIndex)
{
    const auto nodes = PoolStore::selectedTrees (getSelection());
    const auto openness = tree.getOpennessState (false);
    store.moveSelection (nodes, newParent, insertIndex);
    if (openness != nullptr)
        tree.restoreOpennessState (*openness, false);
}

bool PatchPoolComponent::canCopyToDevice (const PatchPoolItem& item) const
{
    if (! isConnected())
        return false;
    if (item.isBackupGroup())
        return true;
    if (! item.isPatch() || ! item.isCompatible() || selectedDeviceSlot < 0)
        return false;
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    return (size_t) selectedDeviceSlot < sw.getPatchList().size();
}

void PatchPoolComponent::recheckMarks()
{
    if (rootItem != nullptr && rootItem->updateCompatibility())
        repaint();
    tree.repaint();
}

void PatchPoolComponent::deviceStateChanged()
{
    const auto state = sw.getState();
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
    if (! restoringBackup.exchange (false))
        return;
    const bool failed = sw.lastListWriteFailed();
    juce::MessageManager::callAsync ([safe = self, failed] {
        if (safe == nullptr)
            return;
        safe->dialogs.closeWait();
        if (failed)
            safe->dialogs.showMessage (TRANS ("The backup could not be restored completely."));
    });
}

bool PatchPoolComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                                               juce::StringArray& files, bool& canMoveFiles)
{
    files = store.stageDragOut (getSelection(), store.getFolder().getChildFile ("Temp"));
    canMoveFiles = true;
    return ! files.isEmpty();
}
