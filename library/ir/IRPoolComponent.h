#pragma once

#include "controller/core/StrumwellDeviceDelegate.h"
#include "library/ir/IRPoolItem.h"
#include "library/pool/PoolPanelComponent.h"

#include <functional>
#include <memory>
#include <vector>

class SW;

// The IR Pool panel: a titled tree of groups and copies of ".wav" files over the pool store,
// with renaming, deleting with undo, moves and drags to the IR list or other applications.
class IRPoolComponent : public PoolPanelComponent, public StrumwellDeviceDelegate
{
public:
    // RunDialog (the pool panel's): runs the content modally and returns its result; tests put their own in.

    IRPoolComponent();
    // showProblem: told when the index was damaged or could not be written, and how many dropped
    // files could not be added (default: the program's queue of messages).
    IRPoolComponent (SW& sw, juce::File documents, juce::UndoManager& undoManager, RunDialog runDialog = {},
                     PoolClock clock = PoolClock::system(), std::function<void (const juce::String&)> showProblem = {});
    ~IRPoolComponent() override;

    void deviceStateChanged() override;

    void addFiles (std::vector<juce::File>& files, int insertIndex, juce::String groupName);
    bool addFile (juce::File source, juce::ValueTree& parent, int index);
    static juce::File copyFileIntoPool (juce::File source, juce::File folder, bool addTimeSuffix, juce::String prefix);
    void removeEmptyGroups (IRPoolItem& root);
    static void getSelectedTrees (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& out);
    static void getSelectedIRTrees (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& out);
    int getNumSelectedIRs();
    void getSelectedIRFiles (std::vector<juce::File>& files, std::vector<juce::String>& names, int maxCount);

    RunDialog& getRunDialog() { return runDialog; }
    IRPoolItem* getRootItem() { return static_cast<IRPoolItem*> (getRootPanelItem()); }

protected:
    juce::String getTitle() const override;
    std::unique_ptr<PoolPanelItem> createRootItem() override;

private:
    SW& sw;
    RunDialog runDialog;
    PoolClock clock;
};
