#include "library/ir/IRPoolItem.h"

#include "app/dialogs/IRPropertiesComponent.h"
#include "app/look/AppFont.h"
#include "library/ir/IRPoolComponent.h"
#include "library/PatchPoolItem.h"

#include <functional>

namespace
{
const char* const irItem = "IRPoolItem";
const char* const groupItem = "IRPoolGroup";

bool allWav (const juce::StringArray& files)
{
    for (const auto& file : files)
        if (! juce::File (file).hasFileExtension (".wav"))
            return false;
    return ! files.isEmpty();
}
} // namespace

IRPoolItem::IRPoolItem (juce::ValueTree shown, IRPoolComponent& pool, juce::UndoManager* undo)
    : node (std::move (shown)), owner (&pool), undoManager (undo)
{
    node.addListener (this);
}

IRPoolItem::~IRPoolItem()
{
    node.removeListener (this);
}

bool IRPoolItem::isIR() const
{
    return node.hasType (owner->getStore().getTraits().itemType);
}

void IRPoolItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen && getNumSubItems() == 0)
        refreshSubItems();
    else if (! isNowOpen)
        clearSubItems();
}

void IRPoolItem::refreshSubItems()
{
    clearSubItems();
    for (const auto& child : node)
        addSubItem (new IRPoolItem (child, *owner, undoManager));
}

void IRPoolItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.setFont (getAppFont (juce::Font::bold, 18.0f));
    g.setColour (juce::Colour (169, 169, 169));
    g.drawText (node["name"].toString(), 4, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void IRPoolItem::itemClicked (const juce::MouseEvent& e)
{
    if (PatchPoolItem::isPopupClick (e))
        showPopupMenu();
}

void IRPoolItem::itemDoubleClicked (const juce::MouseEvent& e)
{
    if (! PatchPoolItem::isPopupClick (e))
        showRenameDialog();
}

void IRPoolItem::itemSelectionChanged (bool)
{
    owner->sendChangeMessage();
}

juce::PopupMenu IRPoolItem::buildMenu()
{
    juce::PopupMenu menu;
    if (auto* view = getOwnerView())
        menu.setLookAndFeel (&view->getLookAndFeel());
    menu.addItem (renameId, TRANS ("Rename"), true);
    menu.addItem (deleteId, TRANS ("Delete"), true);
    menu.addItem (undoId, TRANS ("Undo"), undoManager != nullptr && undoManager->canUndo());
    return menu;
}

void IRPoolItem::showPopupMenu()
{
    juce::Component::SafePointer<IRPoolComponent> pool (owner);
    const auto shown = node;
    buildMenu().showMenuAsync (juce::PopupMenu::Options(), [pool, shown] (int id) {
        if (pool == nullptr || pool->getRootItem() == nullptr)
            return;
        // The item may have been rebuilt meanwhile: find the one showing the node.
        std::function<IRPoolItem*(juce::TreeViewItem*)> find = [&] (juce::TreeViewItem* item) -> IRPoolItem* {
            auto* poolItem = dynamic_cast<IRPoolItem*> (item);
            if (poolItem != nullptr && poolItem->getNode() == shown)
                return poolItem;
            for (int i = 0; i < item->getNumSubItems(); ++i)
                if (auto* found = find (item->getSubItem (i)))
                    return found;
            return nullptr;
        };
        if (auto* item = find (pool->getRootItem()))
            item->handleMenuResult (id);
    });
}

void IRPoolItem::handleMenuResult (int id)
{
    switch (id)
    {
        case renameId: showRenameDialog(); break;
        case deleteId: owner->deleteSelection(); break;
        case undoId:
        {
            // The undo may rebuild this item's parent, and this item with it.
            auto* pool = owner;
            undoManager->undo();
            pool->save();
            break;
        }
        default: break;
    }
}

void IRPoolItem::showRenameDialog()
{
    if (owner->getRunDialog() (new IRPropertiesComponent (node), TRANS ("Rename IR"), 352, 128) != 0)
        repaintItem();
}

juce::var IRPoolItem::getDragSourceDescription()
{
    return isIR() ? irItem : groupItem;
}

bool IRPoolItem::isInterestedInFileDrag (const juce::StringArray& files)
{
    return allWav (files);
}

void IRPoolItem::filesDropped (const juce::StringArray& files, int insertIndex)
{
    std::vector<juce::File> kept;
    for (const auto& path : files)
        if (juce::File (path).hasFileExtension (".wav"))
            kept.emplace_back (path);
    if (kept.empty())
        return;
    if (node.hasType (owner->getStore().getTraits().groupType))
        insertIndex = node.getParent().indexOf (node);
    owner->addFiles (kept, insertIndex, {});
}

bool IRPoolItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    const auto description = details.description.toString();
    if (isIR() || ! mightContainSubItems())
        return false;
    if (description == groupItem)
        return ! node.hasType (owner->getStore().getTraits().groupType);
    return description == irItem;
}

void IRPoolItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex)
{
    moveItems (*owner, details.description.toString() == irItem || details.description.toString() == groupItem
                           ? node : juce::ValueTree(), insertIndex);
}

void IRPoolItem::moveItems (IRPoolComponent& pool, juce::ValueTree newParent, int insertIndex)
{
    if (newParent.isValid())
        pool.moveSelection (newParent, insertIndex);
}

void IRPoolItem::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // The root item hears every rename below it: the index is saved at once.
    if (property == juce::Identifier ("name") && getParentItem() == nullptr && node == owner->getStore().getRoot())
        owner->save();
    repaintItem();
}

void IRPoolItem::childrenChanged (juce::ValueTree& parent)
{
    if (parent != node)
        return;
    const bool open = isOpen();
    refreshSubItems();
    treeHasChanged();
    setOpen (open);
}

void IRPoolItem::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    childrenChanged (parent);
}

void IRPoolItem::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    childrenChanged (parent);
}

void IRPoolItem::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    childrenChanged (parent);
}
