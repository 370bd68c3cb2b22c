#pragma once

#include "ui/widgets/LoadingIndicatorComponent.h"
#include "controller/core/StrumwellDeviceDelegate.h"
#include "library/effects/EffectPoolInfoComponent.h"
#include "library/effects/EffectPoolItem.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class SW;
class VdlEffect;

// The Effect Pool: the server's effect modules for the connected model, grouped by category,
// marked by what the device lacks, deleted or cannot run. A view only: rebuilt at each connect,
// never saved.
class EffectPoolComponent : public juce::Component, public juce::DragAndDropContainer, public StrumwellDeviceDelegate
{
public:
    // What the build needs of one model effect, read once under the controller's data lock.
    struct Entry
    {
        std::string name;         // the raw name: the sort key
        std::string displayName;
        std::string category;     // empty: "<unknown>"
        int id = 0;
        int availability = 2;
        bool supported = true;
    };

    EffectPoolComponent();
    explicit EffectPoolComponent (SW& sw);
    ~EffectPoolComponent() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void deviceStateChanged() override;
    void effectListChanged() override;

    // Appends a copy of the node of every selected item, in the view's selection order (a group
    // and its effects may both be there).
    void getSelectedTrees (juce::OwnedArray<juce::ValueTree>& out) const;
    // The controller's copy blocks its caller for the whole write: it runs on a worker thread
    // behind the busy indicator, and the marks follow on the message thread when it is done.
    // Refused while a load runs.
    void loadSelectionToDevice();
    bool isLoading() const { return loading.load(); }
    bool isEffectSelected (int effectId) const;
    void refresh();
    void updateMarks (juce::ValueTree node);
    void deleteSelectedNodes();
    // Opens the first group and selects its first effect (a screenshot's set-up).
    void showFirstEffect();

    // The tree of the entries, grouped and sorted as the pool shows it.
    static juce::ValueTree buildTree (std::vector<Entry> entries, uint32_t deviceId);
    // Brings the marks of an effect node up to date with availability and support.
    static void setMarks (juce::ValueTree& node, int availability, bool supported);

    SW& getController() { return sw; }
    juce::TreeView& getTree() { return tree; }
    EffectPoolItem* getRootItem() { return rootItem.get(); }
    EffectPoolInfoComponent& getInfoPanel() { return infoPanel; }
    juce::UndoManager& getUndoManager() { return undoManager; }
    LoadingIndicatorComponent& getLoadingIndicator() { return loadingIndicator; }

private:
    Entry entryOf (const VdlEffect& effect) const; // under the data lock
    void loadFinished();

    SW& sw;
    juce::TreeView tree;
    std::unique_ptr<EffectPoolItem> rootItem;
    EffectPoolInfoComponent infoPanel { this };
    juce::UndoManager undoManager { 30000, 30 };
    LoadingIndicatorComponent loadingIndicator;
    juce::Component::SafePointer<EffectPoolComponent> self { this };
    std::atomic<bool> loading { false };
    std::thread loader; // the running load; joined before the next one and in the destructor
};
