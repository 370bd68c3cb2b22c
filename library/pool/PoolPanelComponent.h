#pragma once

#include "ui/dialogs/PanelDialogs.h"
#include "library/store/PoolStore.h"
#include "library/store/Serializable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PoolPanelItem;

// What the Patch Pool and the IR Pool panels share: the titled tree over a pool store, its
// selection, moves, deletes and drags to other applications. The pool traits pick the files.
class PoolPanelComponent : public juce::Component,
                           public Serializable,
                           public juce::DragAndDropContainer,
                           public juce::ChangeBroadcaster
{
public:
    // Runs the content modally and returns its result; owns the content.
    using RunDialog = PanelDialogs::Run;

    PoolPanelComponent (const PoolTraits& traits, juce::File documents, juce::UndoManager& undoManager, PoolClock clock);

    // The pools' Properties and Rename dialogs: the program's dialog window (24-pixel title bar,
    // its close button hidden), waited for; returns the modal result.
    static int runPoolDialog (juce::Component* content, const juce::String& title, int width, int height);
    // Releases the tree and the drag-out holding folder.
    ~PoolPanelComponent() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void resized() override;

    void save() override;
    void load() override;
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                              juce::StringArray& files, bool& canMoveFiles) override;

    PoolStore::Selection getSelection() const;
    void deleteSelection();
    // A move of the selection under newParent, keeping the tree's openness.
    void moveSelection (juce::ValueTree newParent, int insertIndex);
    void appendSelectedTrees (juce::OwnedArray<juce::ValueTree>& out) const;
    void appendSelectedEntryTrees (juce::OwnedArray<juce::ValueTree>& out) const;

    PoolStore& getStore() { return store; }
    juce::TreeView& getTree() { return tree; }
    juce::UndoManager& getUndo() { return undo; }
    PoolPanelItem* getRootPanelItem() { return rootItem.get(); }
    juce::File getDocuments() const { return documents; }

    juce::TreeView tree;

protected:
    // The panel's heading, translated.
    virtual juce::String getTitle() const = 0;
    virtual std::unique_ptr<PoolPanelItem> createRootItem() = 0;

    juce::File documents;
    juce::UndoManager& undo;
    PoolStore store;
    std::unique_ptr<PoolPanelItem> rootItem;
};
