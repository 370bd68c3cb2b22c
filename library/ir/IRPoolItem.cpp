/*
 * Gives the IR tree its rows: how they look, their menu, and which drags they accept. The base
 * class creates sub-rows through createSubItem, shows the menu from buildMenu and sends the chosen
 * id back to handleMenuResult. Drops carry no nodes: dragged rows are told apart by a description
 * string, and what moves is the panel's current selection.
 */
#include "library/ir/IRPoolItem.h"

#include "ui/dialogs/IRPropertiesComponent.h"
#include "ui/look/AppFont.h"
#include "library/ir/IRPoolComponent.h"

namespace
{
const char* const irItem = "IRPoolItem";
const char* const groupItem = "IRPoolGroup";
} // namespace

IRPoolItem::IRPoolItem (juce::ValueTree shown, IRPoolComponent& pool, juce::UndoManager* undo)
    : PoolPanelItem (std::move (shown), pool, undo), owner (&pool)
{
}

bool IRPoolItem::isIR() const
{
    return isEntryNode();
}

std::unique_ptr<PoolPanelItem> IRPoolItem::createSubItem (juce::ValueTree child)
{
    return std::make_unique<IRPoolItem> (std::move (child), *owner, undoManager);
}

void IRPoolItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.setFont (getAppFont (juce::Font::bold, 18.0f));
    g.setColour (juce::Colour (169, 169, 169));
    g.drawText (node["name"].toString(), 4, 0, width - 4, height, juce::Justification::centredLeft, true);
}

juce::PopupMenu IRPoolItem::buildMenu()
{
    auto menu = createMenu();
    menu.addItem (renameId, TRANS ("Rename"), true);
    menu.addItem (deleteId, TRANS ("Delete"), true);
    // undoAndSave needs an undo manager; a null one disables the item, so this menu cannot reach
    // it.
    menu.addItem (undoId, TRANS ("Undo"), undoManager != nullptr && undoManager->canUndo());
    return menu;
}

void IRPoolItem::handleMenuResult (int id)
{
    switch (id)
    {
        case renameId: showRenameDialog(); break;
        // Acts on the whole selection, not just this row. The removal can rebuild the parent's
        // rows and destroy this item, so nothing may touch it afterwards.
        case deleteId: owner->deleteSelection(); break;
        case undoId: undoAndSave(); break;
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

void IRPoolItem::filesDropped (const juce::StringArray& files, int insertIndex)
{
    // Paths without the pool's extension are left out one by one, so a mixed list still adds its
    // matching files.
    std::vector<juce::File> kept;
    for (const auto& path : files)
        if (hasPoolExtension (path))
            kept.emplace_back (path);
    if (kept.empty())
        return;
    owner->addFiles (kept, fileDropIndex (insertIndex), {});
}

bool IRPoolItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    const auto description = details.description.toString();
    // An IR, or a closed or empty group, takes nothing: entries go beside it.
    if (isIR() || ! showsSubItems())
        return false;
    // A group lands only in the root, which keeps groups from nesting by drag.
    if (description == groupItem)
        return ! isGroupNode();
    return description == irItem;
}

void IRPoolItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex)
{
    const auto description = details.description.toString();
    if (description == irItem || description == groupItem)
        moveSelectionHere (insertIndex);
}
