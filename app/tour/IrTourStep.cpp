/*
 * Drags an IR from the IR Pool onto a user row and follows its name into the device's slot and
 * back into the list. The choosing stages fill poolName, then row and expectedName, which the drop
 * and both final checks read, so the order of the stages is fixed. One index serves as list row
 * and as device slot number.
 */
#include "app/tour/IrTourStep.h"

#include "app/shell/MainWindow.h"
#include "sim/SimulatedDevice.h"
#include "sim/extended/DeviceIrSlots.h"

#include <iostream>

namespace
{
// Searches depth first and returns the first IR in tree order, or null. Folders are opened on the
// way down and closed again when nothing is found inside, so just the path to the result is left
// open.
IRPoolItem* firstIr (juce::TreeViewItem& parent)
{
    for (int i = 0; i < parent.getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<IRPoolItem*> (parent.getSubItem (i)))
        {
            if (item->isIR())
                return item;
            item->setOpen (true);
            if (auto* inside = firstIr (*item))
                return inside;
            item->setOpen (false);
        }
    return nullptr;
}
} // namespace

std::vector<TourStage> IrTourStep::makeStages()
{
    auto& page = window.getContent().getIrPage();
    return {
        { "the device's IR slots listed with user rows",
          {},
          [&page] { return page.getList().getFactoryCount() < page.getList().getNumRows(); } },
        { "an IR chosen in the IR Pool", [this] { return choosePoolEntry(); }, {} },
        { "a user row that does not carry its name", [this] { return chooseUserRow(); }, {} },
        { "the IR dropped on the user row", [this] { return dropOnRow(); }, {} },
        { "the device's slot carries the IR's name",
          {},
          [this, &page] { return ! page.getList().isImporting() && slotName().toStdString() == expectedName; },
          30000 },
        { "the list shows the name in the row",
          {},
          [this, &page] { return page.getList().getCellText (3, row).toStdString() == expectedName; } },
    };
}

juce::String IrTourStep::choosePoolEntry()
{
    auto& pool = window.getContent().getIrPage().getPool();
    auto* root = pool.getRootItem();
    auto* item = root != nullptr ? firstIr (*root) : nullptr;
    if (item == nullptr)
        return "the IR Pool holds no IR";
    poolName = item->getNode()["name"].toString();
    pool.tree.clearSelectedItems();
    item->setSelected (true, true);
    pool.tree.scrollToKeepItemVisible (item);
    std::cout << "tour: ir: chose " << poolName << std::endl;
    return {};
}

juce::String IrTourStep::chooseUserRow()
{
    auto& list = window.getContent().getIrPage().getList();
    // The user rows start right after the factory rows, so the factory count is the first index
    // tried.
    for (int r = list.getFactoryCount(); r < list.getNumRows(); ++r)
    {
        // The expected name is worked out for each row, since deviceName() takes the row as well.
        // A slot that already has this name is passed over: the later name check would hold there
        // even if the drop did nothing.
        const auto name = IRListComponent::deviceName (poolName, r);
        const auto slots = device.getIrSlots().getSlots();
        if (list.isLoadableRow (r) && (size_t) r < slots.size() && slots[(size_t) r].name != name)
        {
            row = r;
            expectedName = name;
            return {};
        }
    }
    return "no loadable user row";
}

juce::String IrTourStep::dropOnRow()
{
    auto& page = window.getContent().getIrPage();
    // Scrolling comes before getRowPosition(), whose result is relative to the visible list and
    // moves with the scroll position. Row 12 puts row 8 at the top; rows 0 to 4 leave the list at
    // its start.
    auto& list = page.getList();
    // The row amid the rows shown, for the picture.
    list.getViewport()->setViewPosition (0, juce::jmax (0, row - 4) * list.getRowHeight());
    // The lower half of a row loads into that row.
    const auto bounds = list.getRowPosition (row, true);
    // Five pixels above the row's bottom edge: a row shown from y 80 to 100 is hit at 95.
    const juce::DragAndDropTarget::SourceDetails drag { "IRPoolItem", &page.getPool().tree, { 100, bounds.getBottom() - 5 } };
    if (! list.isInterestedInDragSource (drag))
        return "the list refuses the pool's drag";
    list.itemDragEnter (drag);
    // itemDragEnter() has to run first, as the index is read back from the list. For row 12 it
    // must be 13; any other value stops the stage before something is dropped.
    if (list.getInsertionIndex() != row + 1)
        return "the drag aims at insertion index " + juce::String (list.getInsertionIndex()) + ", not " + juce::String (row + 1);
    list.itemDropped (drag);
    // The import must be running as soon as the drop returns. The next stage then waits for it to
    // end and for the name to match.
    if (! list.isImporting())
        return "the drop started no import";
    return {};
}

juce::String IrTourStep::slotName() const
{
    // A row of -1 turns into a huge size_t and fails the bounds test, so an unset row gives an
    // empty name.
    const auto slots = device.getIrSlots().getSlots();
    return (size_t) row < slots.size() ? juce::String (slots[(size_t) row].name) : juce::String();
}
