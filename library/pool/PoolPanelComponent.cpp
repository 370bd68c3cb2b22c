/*
 * Ties a tree view to a pool store for one panel. load reads the store and builds the root row
 * from it; user actions then go from the selected rows through getSelection into the store. The
 * undo manager is shared with the store and belongs to the caller. Focus changes reach listeners
 * as change messages, which JUCE delivers later, not inside the call.
 */
#include "library/pool/PoolPanelComponent.h"

#include "ui/dialogs/ModalDialog.h"
#include "library/pool/PoolPanelItem.h"

int PoolPanelComponent::runPoolDialog (juce::Component* content, const juce::String& title, int width, int height)
{
    return ModalDialog::run (content, title, width, height);
}

// Members are built in declaration order: documents takes over the moved folder before store
// derives its paths from it, so documents must stay declared ahead of store.
PoolPanelComponent::PoolPanelComponent (const PoolTraits& traits, juce::File documentsFolder,
                                        juce::UndoManager& undoManager, PoolClock clock)
    : tree (juce::String()),
      documents (std::move (documentsFolder)),
      undo (undoManager),
      store (traits, documents.getChildFile (traits.folderName), documents.getChildFile ("Temp"), undoManager,
             std::move (clock))
{
    addAndMakeVisible (tree);
    tree.setDefaultOpenness (false);
    tree.setMultiSelectEnabled (true);
    tree.setRootItemVisible (false);
    tree.setColour (juce::TreeView::backgroundColourId, juce::Colour (41, 47, 57));
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colour (54, 66, 80));
    tree.setColour (juce::TreeView::dragAndDropIndicatorColourId, juce::Colour (246, 171, 109));
    if (! store.getFolder().isDirectory())
        store.getFolder().createDirectory();
}

PoolPanelComponent::~PoolPanelComponent()
{
    // The tree view does not own its root item, so it lets go of it before the rows are destroyed.
    tree.setRootItem (nullptr);
    const auto holding = documents.getChildFile ("Temp");
    if (holding.isDirectory())
        holding.deleteRecursively();
    rootItem.reset();
}

void PoolPanelComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (41, 47, 57));
    g.setColour (juce::Colour (54, 66, 79));
    g.fillRect (0, 0, getWidth(), 30);
    const auto title = getTitle();
    juce::TableHeaderComponent header;
    header.addColumn (title, 1, getWidth());
    getLookAndFeel().drawTableHeaderColumn (g, header, title, 1, getWidth(), 35, false, false, 0);
}

bool PoolPanelComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::deleteKey))
        return true; // deleting goes through the menu only
    return juce::Component::keyPressed (key);
}

void PoolPanelComponent::focusOfChildComponentChanged (FocusChangeType)
{
    sendChangeMessage();
}

void PoolPanelComponent::resized()
{
    // A 300 x 500 panel gives the tree 292 x 452 at (8, 48), below the heading.
    tree.setBounds (8, 48, getWidth() - 8, getHeight() - 48);
}

void PoolPanelComponent::save()
{
    store.saveIndex();
}

void PoolPanelComponent::load()
{
    store.load();
    auto fresh = createRootItem();
    // The view switches to the new root while the old one still exists; assigning rootItem first
    // would leave it pointing at deleted rows. JUCE opens a hidden root at this point, which
    // creates the top-level rows.
    tree.setRootItem (fresh.get());
    rootItem = std::move (fresh);
}

PoolStore::Selection PoolPanelComponent::getSelection() const
{
    PoolStore::Selection selection;
    for (int i = 0; i < tree.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<PoolPanelItem*> (tree.getSelectedItem (i)))
        {
            auto* parent = item->getParentItem();
            // The flag marks a node whose parent row is selected as well, letting the store tell
            // it from one picked on its own.
            selection.push_back ({ item->getNode(), parent != nullptr && parent->isSelected() });
        }
    return selection;
}

void PoolPanelComponent::deleteSelection()
{
    store.deleteSelection (getSelection());
}

void PoolPanelComponent::moveSelection (juce::ValueTree newParent, int insertIndex)
{
    juce::OwnedArray<juce::ValueTree> nodes;
    appendSelectedTrees (nodes);
    PoolPanelItem::moveItems (tree, nodes, std::move (newParent), insertIndex, &undo);
}

void PoolPanelComponent::appendSelectedTrees (juce::OwnedArray<juce::ValueTree>& out) const
{
    // Each ValueTree copy is a handle to the same node, so the store later moves the real nodes,
    // not duplicates.
    for (const auto& node : PoolStore::selectedTrees (getSelection()))
        out.add (new juce::ValueTree (node));
}

void PoolPanelComponent::appendSelectedEntryTrees (juce::OwnedArray<juce::ValueTree>& out) const
{
    for (const auto& node : PoolStore::selectedPatchTrees (getSelection()))
        out.add (new juce::ValueTree (node));
}

bool PoolPanelComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                                               juce::StringArray& files, bool& canMoveFiles)
{
    files = store.stageDragOut (getSelection(), store.getFolder().getChildFile ("Temp"));
    canMoveFiles = true;
    return ! files.isEmpty();
}
