/*
 * Rows of the pool tree: each checks its patch file against the connected device, draws the
 * outcome, and handles its menu, dialogs and drops. The marks set by updateCompatibility() steer
 * the text colour, the warning picture, the drag description and whether copying is allowed.
 * Changes go through the owner panel or the undo manager, not straight to the device or file.
 * Drops arrive as a description text, which decides between moving pool entries and adding copies
 * of device patches.
 */
#include "library/PatchPoolItem.h"

#include "ui/dialogs/PatchGroupPropertiesComponent.h"
#include "ui/dialogs/PatchPropertiesComponent.h"
#include "ui/look/AppFont.h"
#include "ui/pictures/Pictures.h"
#include "controller/core/SW.h"
#include "library/PatchPoolComponent.h"
#include "library/store/actions/DeviceStamp.h"
#include "library/store/actions/WritePatchToDeviceUndoAction.h"
#include "library/store/actions/WritePatchToFileUndoAction.h"
#include "protocol/patch/PatchBlock.h"

namespace
{
// These texts tell drags apart: getDragSourceDescription() hands out the first three, and the drop
// methods compare against all four. The last belongs to the device's patch list and must equal the
// text its drags carry.
const char* const patchItem = "PatchPoolItem";
const char* const incompatibleItem = "PatchPoolItemIncompatible";
const char* const groupItem = "PatchPoolGroup";
const char* const deviceRows = "PatchListRows";
} // namespace

PatchPoolItem::PatchPoolItem (juce::ValueTree shown, PatchPoolComponent& pool, juce::UndoManager* undo)
    : PoolPanelItem (std::move (shown), pool, undo), owner (&pool)
{
}

bool PatchPoolItem::isPatch() const
{
    return isEntryNode();
}

bool PatchPoolItem::isBackupGroup() const
{
    // A group without the property is an ordinary one, and so is one whose value is anything but
    // 1.
    return node.hasProperty ("isBackup") && (int) node["isBackup"] == 1;
}

std::unique_ptr<PoolPanelItem> PatchPoolItem::createSubItem (juce::ValueTree child)
{
    return std::make_unique<PatchPoolItem> (std::move (child), *owner, undoManager);
}

void PatchPoolItem::refreshSubItems()
{
    // The base call comes first, because the check below walks the rows it builds.
    PoolPanelItem::refreshSubItems();
    updateCompatibility();
}

// Returns true if a mark changed in this row or below it. A row with sub-items only passes the
// check down; a patch row reads its file each time while a device is connected.
bool PatchPoolItem::updateCompatibility()
{
    if (getNumSubItems() > 0)
    {
        bool changed = false;
        for (int i = 0; i < getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<PatchPoolItem*> (getSubItem (i)))
                changed = item->updateCompatibility() || changed;
        return changed;
    }
    if (! owner->getStore().isEntry (node))
        return false;
    const bool wasCompatible = compatible, hadMissing = missingEffects;
    if (owner->isConnected())
    {
        DevicePatch patch;
        // A file that cannot be read leaves both marks as they were.
        if (loadPatchFile (owner->getStore().entryFile (node), patch))
        {
            missingEffects = owner->getController().hasUnavailableEffects (patch);
            compatible = owner->getController().isPatchSupported (patch);
        }
    }
    else
    {
        // With no device to compare against, every patch counts as compatible and the warnings go.
        compatible = true;
        missingEffects = false;
    }
    return compatible != wasCompatible || missingEffects != hadMissing;
}

void PatchPoolItem::paintItem (juce::Graphics& g, int width, int height)
{
    const auto text = node["name"].toString();
    const auto font = getAppFont (juce::Font::bold, 18.0f);
    g.setFont (font);
    g.setColour (compatible ? juce::Colour (169, 169, 169) : juce::Colour (20, 20, 20));
    g.drawText (text, 4, 0, width - 4, height, juce::Justification::centredLeft, true);
    if (missingEffects)
    {
        const auto mark = Pictures::get ("warningMark");
        // The mark follows the text but stays within the row: at width 200, a text 100 wide puts
        // it at 112, and one 190 wide at 180 instead of 202.
        const float x = (float) juce::jmin (width - 20, font.getStringWidth (text) + 12);
        g.drawImageTransformed (mark, juce::AffineTransform::scale (0.5f).translated (x, 5.0f), false);
    }
}

juce::PopupMenu PatchPoolItem::buildMenu()
{
    auto menu = createMenu();
    menu.addItem (copyToDeviceId, TRANS ("Copy to Device"), owner->canCopyToDevice (*this));
    menu.addItem (deleteId, TRANS ("Delete"), true);
    menu.addItem (undoId, TRANS ("Undo"), undoManager != nullptr && undoManager->canUndo());
    menu.addItem (propertiesId, TRANS ("Properties..."), true);
    return menu;
}

void PatchPoolItem::handleMenuResult (int id)
{
    switch (id)
    {
        case copyToDeviceId:
            // restoreBackup() works on the tree's selection, not on this row, so it does nothing
            // unless exactly one backup group is selected.
            if (isBackupGroup())
                owner->restoreBackup();
            else
            {
                // copyToDevice() opens no transaction itself; without this one the copy would be
                // undone together with the previous action.
                undoManager->beginNewTransaction();
                copyToDevice (owner->selectedDeviceSlot);
            }
            break;
        case deleteId:
            owner->deleteSelection();
            break;
        case undoId:
            undoAndSave();
            break;
        case propertiesId:
            showProperties();
            break;
        default:
            break;
    }
}

void PatchPoolItem::copyToDevice (int slot)
{
    if (node.getNumChildren() > 0 || ! owner->getStore().isEntry (node))
        return;
    // Checked afresh, since the device or the file may have changed since the marks were last set.
    updateCompatibility();
    if (compatible)
        undoManager->perform (new WritePatchToDeviceUndoAction (owner->getController(), owner->getStore().entryFile (node), slot));
}

void PatchPoolItem::showProperties()
{
    auto& dialogs = owner->getDialogs();
    if (node.getNumChildren() > 0 || isGroupNode())
    {
        // A result of 0 means the dialog changed nothing, so the row is redrawn only for other
        // results.
        if (dialogs.run (new PatchGroupPropertiesComponent (node), TRANS ("Patch Group Properties"), 352, 176) != 0)
            repaintItem();
        return;
    }
    const auto file = owner->getStore().entryFile (node);
    DevicePatch patch;
    // An empty file stands for an entry without a usable path and is treated like an unreadable
    // one.
    if (file == juce::File() || ! loadPatchFile (file, patch))
    {
        dialogs.showMessage (TRANS ("The patch file cannot be read."));
        return;
    }
    if (dialogs.run (new PatchPropertiesComponent (&patch), TRANS ("Patch Properties"), 352, 347) == 0)
        return;
    auto edited = DeviceSide::ownCopy (patch);
    edited.writeNameAndComment();
    undoManager->beginNewTransaction();
    // The node's name follows the file inside the action: a failed write changes neither.
    juce::Component::SafePointer<PatchPoolComponent> pool (owner);
    // The action stays in the undo history and may outlive the panel, so its error callback holds
    // a safe pointer rather than this or owner.
    undoManager->perform (new WritePatchToFileUndoAction (file, edited, node, [pool] (const juce::String& why) {
        if (pool != nullptr)
            pool->getDialogs().showMessage (TRANS ("The patch file could not be written; it was left as it was.")
                                            + "\n" + why);
    }));
    repaintItem();
}

juce::var PatchPoolItem::getDragSourceDescription()
{
    if (isPatch())
        return compatible ? patchItem : incompatibleItem;
    return groupItem;
}

void PatchPoolItem::filesDropped (const juce::StringArray& files, int insertIndex)
{
    auto sorted = files;
    // Natural order puts "Patch 2" before "Patch 10", and the patches are added in that order.
    sorted.sortNatural();
    std::vector<DevicePatch> read;
    for (const auto& path : sorted)
    {
        DevicePatch patch;
        // Files with another extension or unreadable content are skipped without a message.
        if (hasPoolExtension (path) && loadPatchFile (juce::File (path), patch))
            read.push_back (std::move (patch));
    }
    insertIndex = fileDropIndex (insertIndex);
    // Pointers are gathered only once read is complete, because a growing vector may move its
    // elements and leave earlier pointers dangling.
    std::vector<DevicePatch*> pointers;
    for (auto& patch : read)
        pointers.push_back (&patch);
    owner->addPatches (pointers, insertIndex, false, {});
}

bool PatchPoolItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    const auto description = details.description.toString();
    if (isPatch())
        return false;
    // Accepted before the test for shown sub-items, so device patches can be dropped on a closed
    // or empty group too.
    if (description == deviceRows)
        return true;
    // A closed or empty group takes no pool entries: they go beside it.
    if (! showsSubItems())
        return false;
    // Groups do not nest: a dragged group is taken only by the root, the one row here that is
    // neither patch nor group.
    if (description == groupItem)
        return ! isGroupNode();
    return description == patchItem || description == incompatibleItem;
}

void PatchPoolItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex)
{
    const auto description = details.description.toString();
    if (description == patchItem || description == groupItem || description == incompatibleItem)
    {
        // What moves is the tree's current selection; the description only tells that the drag
        // came from the pool.
        moveSelectionHere (insertIndex);
        return;
    }
    if (description != deviceRows || ! owner->selectedDeviceRows)
        return;
    const auto rows = owner->selectedDeviceRows (details.sourceComponent.get());
    if (rows.empty())
        return;
    // A copy taken under the controller's lock: its writers may change the list meanwhile.
    auto list = DeviceSide::copyPatchList (owner->getController());
    // The pointers refer into the local copy, so they hold only until this method returns. Rows
    // outside the copy are dropped: with 3 patches, rows 1 and 3 add just row 1.
    std::vector<DevicePatch*> patches;
    for (int row : rows)
        if (row >= 0 && (size_t) row < list.size())
            patches.push_back (&list[(size_t) row]);
    insertIndex = fileDropIndex (insertIndex);
    owner->addPatches (patches, insertIndex, false, {});
}
