#pragma once

#include "controller/core/StrumwellDeviceDelegate.h"
#include "library/ir/IRPoolItem.h"
#include "library/store/PoolStore.h"
#include "library/store/Serializable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class SW;

// The IR Pool panel: a titled tree of groups and copies of ".wav" files over the pool store,
// with renaming, deleting with undo, moves and drags to the IR list or other applications.
class IRPoolComponent : public juce::Component,
                        public Serializable,
                        public juce::DragAndDropContainer,
                        public StrumwellDeviceDelegate,
                        public juce::ChangeBroadcaster
{
public:
    // Runs the content modally and returns its result; owns the content. Tests put their own in.
    using RunDialog = std::function<int (juce::Component* content, const juce::String& title, int width, int height)>;

    IRPoolComponent();
    // showProblem: told when the index was damaged or could not be written (default: a message box).
    IRPoolComponent (SW& sw, juce::File documents, juce::UndoManager& undoManager, RunDialog runDialog = {},
                     PoolClock clock = PoolClock::system(), std::function<void (const juce::String&)> showProblem = {});
    ~IRPoolComponent() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void resized() override;

    void save() override;
    void load() override;
    void deviceStateChanged() override;
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                              juce::StringArray& files, bool& canMoveFiles) override;

    void addFiles (std::vector<juce::File>& files, int insertIndex, juce::String groupName);
    bool addFile (juce::File source, juce::ValueTree& parent, int index);
    static juce::File copyFileIntoPool (juce::File source, juce::File folder, bool addTimeSuffix, juce::String prefix);
    void deleteSelection();
    void removeEmptyGroups (IRPoolItem& root);
    static void getSelectedTrees (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& out);
    static void getSelectedIRTrees (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& out);
    int getNumSelectedIRs();
    void getSelectedIRFiles (std::vector<juce::File>& files, std::vector<juce::String>& names, int maxCount);
    // A move of the selection under newParent, keeping the tree's openness.
    void moveSelection (juce::ValueTree newParent, int insertIndex);

    PoolStore::Selection getSelection() const;
    PoolStore& getStore() { return store; }
    RunDialog& getRunDialog() { return runDialog; }
    juce::TreeView& getTree() { return tree; }
    IRPoolItem* getRootItem() { return rootItem.get(); }
    juce::UndoManager& getUndo() { return undo; }

    juce::TreeView tree;

private:
    SW& sw;
    juce::File documents;
    juce::UndoManager& undo;
    RunDialog runDialog;
    PoolClock clock;
    PoolStore store;
    std::unique_ptr<IRPoolItem> rootItem;
};
