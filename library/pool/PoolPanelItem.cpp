/*
 * Keeps the rows of a pool tree in step with a ValueTree and turns clicks, drops and menu choices
 * into calls on the panel. Opening a group creates its rows through createSubItem and closing it
 * deletes them; a change in the node's children rebuilds them. Moves, undo and menu results can
 * therefore destroy the very row that started them, so code that runs afterwards works from the
 * panel or the node, not from the row.
 */
#include "library/pool/PoolPanelItem.h"

#include "library/pool/PoolPanelComponent.h"

#include <functional>

PoolPanelItem::PoolPanelItem (juce::ValueTree shown, PoolPanelComponent& owner, juce::UndoManager* undo)
    : node (std::move (shown)), undoManager (undo), panel (&owner)
{
    // An entry never has children and its parent's row repaints it on a change: only groups
    // (and the root) listen, which keeps opening a large group cheap.
    if (! isEntryNode())
        node.addListener (this);
}

PoolPanelItem::~PoolPanelItem()
{
    // Entry rows never registered; JUCE ignores the removal of a listener that is not there.
    node.removeListener (this);
}

bool PoolPanelItem::isEntryNode() const
{
    return node.hasType (panel->getStore().getTraits().itemType);
}

bool PoolPanelItem::isGroupNode() const
{
    return node.hasType (panel->getStore().getTraits().groupType);
}

bool PoolPanelItem::hasPoolExtension (const juce::String& path) const
{
    // The comparison ignores case: with ".wav" as the extension, "A.WAV" passes.
    return juce::File (path).hasFileExtension (panel->getStore().getTraits().extension);
}

int PoolPanelItem::fileDropIndex (int insertIndex) const
{
    // For a group that is its parent's third child this gives 2, whatever insertIndex says; other
    // rows pass insertIndex on.
    return isGroupNode() ? node.getParent().indexOf (node) : insertIndex;
}

void PoolPanelItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen && getNumSubItems() == 0)
        refreshSubItems();
    else if (! isNowOpen)
        clearSubItems();
}

void PoolPanelItem::refreshSubItems()
{
    clearSubItems();
    for (const auto& child : node)
        addSubItem (createSubItem (child).release());
}

void PoolPanelItem::moveItems (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& nodes, juce::ValueTree newParent,
                               int insertIndex, juce::UndoManager* undoManager)
{
    auto* pool = view.findParentComponentOfClass<PoolPanelComponent>();
    if (nodes.isEmpty() || pool == nullptr)
        return;
    jassert (undoManager == nullptr || undoManager == &pool->getStore().getUndoManager());
    juce::ignoreUnused (undoManager);
    std::vector<juce::ValueTree> list;
    for (auto* node : nodes)
        list.push_back (*node);
    // Rebuilt rows start closed, so the open groups are noted before the move and reopened after
    // it, matched by getUniqueName; false leaves out the scroll position and the selection.
    const auto openness = view.getOpennessState (false);
    pool->getStore().moveSelection (list, newParent, insertIndex);
    if (openness != nullptr)
        view.restoreOpennessState (*openness, false);
}

void PoolPanelItem::moveSelectionHere (int insertIndex)
{
    if (auto* view = getOwnerView())
    {
        juce::OwnedArray<juce::ValueTree> nodes;
        panel->appendSelectedTrees (nodes);
        // node is passed by value, so the target survives if the move rebuilds this row away;
        // nothing follows the call for the same reason.
        moveItems (*view, nodes, node, insertIndex, undoManager);
    }
}

bool PoolPanelItem::isPopupClick (const juce::MouseEvent& e)
{
    return e.mods.isPopupMenu() || e.mods.isCtrlDown();
}

void PoolPanelItem::itemClicked (const juce::MouseEvent& e)
{
    if (isPopupClick (e))
        showPopupMenu();
}

void PoolPanelItem::itemDoubleClicked (const juce::MouseEvent& e)
{
    if (! isPopupClick (e))
        openDialog();
}

void PoolPanelItem::itemSelectionChanged (bool)
{
    panel->sendChangeMessage();
}

bool PoolPanelItem::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& file : files)
        if (! hasPoolExtension (file))
            return false;
    return ! files.isEmpty();
}

juce::PopupMenu PoolPanelItem::createMenu()
{
    juce::PopupMenu menu;
    if (auto* view = getOwnerView())
        menu.setLookAndFeel (&view->getLookAndFeel());
    return menu;
}

void PoolPanelItem::showPopupMenu()
{
    // The call returns before a choice is made. The panel may be gone by then, which empties the
    // SafePointer, and this row may have been deleted, so the lambda keeps the node and never
    // this.
    juce::Component::SafePointer<PoolPanelComponent> pool (panel);
    const auto shown = node;
    buildMenu().showMenuAsync (juce::PopupMenu::Options(), [pool, shown] (int id) {
        if (pool == nullptr || pool->getRootPanelItem() == nullptr)
            return;
        // The item may have been rebuilt meanwhile: find the one showing the node.
        std::function<PoolPanelItem*(juce::TreeViewItem*)> find = [&] (juce::TreeViewItem* item) -> PoolPanelItem* {
            auto* poolItem = dynamic_cast<PoolPanelItem*> (item);
            if (poolItem != nullptr && poolItem->getNode() == shown)
                return poolItem;
            // Only existing rows are searched: if the group was closed meanwhile, nothing is found
            // and the choice is ignored.
            for (int i = 0; i < item->getNumSubItems(); ++i)
                if (auto* found = find (item->getSubItem (i)))
                    return found;
            return nullptr;
        };
        if (auto* item = find (pool->getRootPanelItem()))
            item->handleMenuResult (id);
    });
}

void PoolPanelItem::undoAndSave()
{
    // Copied to a local because undo may delete this item, after which its members cannot be read.
    auto* pool = panel;
    undoManager->undo();
    pool->save();
}

void PoolPanelItem::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // The root item hears every rename below it: the index is saved at once.
    if (property == juce::Identifier ("name") && getParentItem() == nullptr && node == panel->getStore().getRoot())
        panel->save();
    repaintItem();
    if (changed.getParent() == node)
        for (int i = 0; i < getNumSubItems(); ++i)
            if (auto* child = dynamic_cast<PoolPanelItem*> (getSubItem (i)); child != nullptr && child->node == changed)
                child->repaintItem();
}

void PoolPanelItem::childrenChanged (juce::ValueTree& parent)
{
    // ValueTree listeners also hear changes deeper down: an entry added to a group reaches the
    // root too, and only the group's row rebuilds.
    if (parent != node)
        return;
    const bool open = isOpen();
    refreshSubItems();
    treeHasChanged();
    setOpen (open);
}

void PoolPanelItem::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    childrenChanged (parent);
}

void PoolPanelItem::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    childrenChanged (parent);
}

void PoolPanelItem::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    childrenChanged (parent);
}
