/*
 * Drops a patch file from the Patch Pool onto a device slot and compares the slot's memory with
 * the file. choosePoolPatch() loads the file into block and takes the name from it, chooseSlot()
 * finds a slot with different contents, and dropOnSlot() plays the drag through the list's own
 * handlers. The final checks poll the device memory and the list text. Each stage uses what the
 * ones before it stored, and the list row doubles as the slot number.
 */
#include "app/tour/PatchTourStep.h"

#include "app/shell/MainWindow.h"
#include "protocol/patch/DevicePatch.h"
#include "protocol/patch/PatchBlock.h"
#include "sim/SimulatedDevice.h"
#include "sim/patches/DevicePatches.h"

#include <iostream>

namespace
{
// Depth-first search for the first patch that is compatible; null if there is none. Backup groups
// are neither opened nor searched. Other groups are opened for the search and closed again if they
// hold no match.
PatchPoolItem* firstCompatiblePatch (juce::TreeViewItem& parent)
{
    for (int i = 0; i < parent.getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<PatchPoolItem*> (parent.getSubItem (i)))
        {
            if (item->isPatch() && item->isCompatible())
                return item;
            if (! item->isPatch() && ! item->isBackupGroup())
            {
                item->setOpen (true);
                if (auto* inside = firstCompatiblePatch (*item))
                    return inside;
                item->setOpen (false);
            }
        }
    return nullptr;
}
} // namespace

std::vector<TourStage> PatchTourStep::makeStages()
{
    auto& page = window.getContent().getPatchPage();
    return {
        { "the device's patches listed", {}, [&page] { return page.getPatchList().getNumRows() > 1; } },
        { "a compatible patch chosen in the Patch Pool", [this] { return choosePoolPatch(); }, {} },
        { "a device slot whose patch differs from it", [this] { return chooseSlot(); }, {} },
        { "the patch dropped on the slot's row", [this] { return dropOnSlot(); }, {} },
        { "the slot holds the patch's block byte for byte", {}, [this] { return slotHoldsThePatch(); }, 30000 },
        { "the list shows the patch's name in the slot",
          {},
          [this, &page] { return page.getPatchList().getCellText (2, slot).trim() == patchName.trim(); } },
    };
}

juce::String PatchTourStep::choosePoolPatch()
{
    auto& pool = window.getContent().getPatchPage().getPatchPool();
    auto* root = pool.getRootItem();
    auto* item = root != nullptr ? firstCompatiblePatch (*root) : nullptr;
    if (item == nullptr)
        return "the Patch Pool has no patch the device takes";
    const auto file = pool.getStore().entryFile (item->getNode());
    juce::MemoryBlock bytes;
    // An empty file is refused too: padded with zeros, it would equal any slot that is all zeros.
    if (! file.loadFileAsData (bytes) || bytes.isEmpty())
        return "the pool patch's file cannot be read: " + file.getFullPathName();
    block.assign (static_cast<const uint8_t*> (bytes.getData()), static_cast<const uint8_t*> (bytes.getData()) + bytes.getSize());
    // The comparisons resize block to the slot's size. A longer block would be cut there and its
    // tail never compared, so it is turned down here.
    if (block.size() > device.getPatches().memory.getLayout().dataLength)
        return "the pool patch is larger than a device slot";
    // The name the list shows is the block's own.
    DevicePatch parsed;
    // Parsing also confirms that the file is a patch block before anything is dropped.
    if (! parsePatch (bytes, parsed))
        return "the pool patch's file is no patch block";
    patchName = juce::String::fromUTF8 (parsed.name.c_str());
    pool.tree.clearSelectedItems();
    item->setSelected (true, true);
    pool.tree.scrollToKeepItemVisible (item);
    std::cout << "tour: patch: chose " << patchName << " (" << file.getFileName() << ")" << std::endl;
    return {};
}

juce::String PatchTourStep::chooseSlot()
{
    auto& list = window.getContent().getPatchPage().getPatchList();
    // Row 0 is never a target, which is why the first stage waits for more than one row.
    for (int row = 1; row < list.getNumRows(); ++row)
    {
        auto held = device.getPatches().memory.getSlot ((unsigned) row);
        auto expected = block;
        // The block is zero-filled to the slot's length before comparing: 01 02 03 in a five-byte
        // slot is expected as 01 02 03 00 00. A slot that already matches is skipped, as
        // slotHoldsThePatch() would be true there before the drop.
        expected.resize (held.size(), 0);
        if (held != expected)
        {
            slot = row;
            return {};
        }
    }
    return "every device slot already holds the patch";
}

juce::String PatchTourStep::dropOnSlot()
{
    auto& page = window.getContent().getPatchPage();
    auto& list = page.getPatchList();
    // Must come before getRowPosition(), whose coordinates are relative to the list as currently
    // scrolled.
    list.scrollToEnsureRowIsOnscreen (slot);
    // The lower half of a row inserts after the row before it: the drop writes this row's slot.
    const auto row = list.getRowPosition (slot, true);
    const juce::DragAndDropTarget::SourceDetails drag { "PatchPoolItem", &page.getPatchPool().tree, { 10, row.getBottom() - 5 } };
    if (! list.isInterestedInDragSource (drag))
        return "the list refuses the pool's drag";
    list.itemDragEnter (drag);
    // The index is set by itemDragEnter(). For slot 4 it must be 5; with another index the drop
    // would reach a different slot, so the stage fails without dropping.
    if (list.getInsertIndex() != slot + 1)
        return "the drag aims at insert index " + juce::String (list.getInsertIndex()) + ", not " + juce::String (slot + 1);
    list.itemDropped (drag);
    return {};
}

bool PatchTourStep::slotHoldsThePatch() const
{
    // Needs chooseSlot() to have succeeded: the initial slot of -1 would become a huge unsigned
    // number.
    const auto held = device.getPatches().memory.getSlot ((unsigned) slot);
    auto expected = block;
    expected.resize (held.size(), 0); // the device pads every slot to its data length
    return held == expected;
}
