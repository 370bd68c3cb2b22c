#pragma once

#include "library/store/PoolClock.h"
#include "library/store/PoolTraits.h"
#include "library/store/Serializable.h"
#include "protocol/patch/DevicePatch.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

// A pool's data: its folder, its index file and the tree it holds, the files of its entries and
// the undo transactions that change them. The panel shows the tree and passes its selection in
// as a node list in display order.
class PoolStore final : public Serializable
{
public:
    struct Selected
    {
        juce::ValueTree node;
        bool parentSelected = false;
    };
    using Selection = std::vector<Selected>;

    // folder: the pool folder; holding: where the files of deleted entries wait.
    PoolStore (const PoolTraits& traits, juce::File folder, juce::File holding, juce::UndoManager& undoManager,
               PoolClock clock = PoolClock::system());

    const PoolTraits& getTraits() const { return traits; }
    const juce::File& getFolder() const { return folder; }
    juce::File getIndexFile() const { return folder.getChildFile (traits.indexName); }
    juce::ValueTree getRoot() const { return root; }
    juce::UndoManager& getUndoManager() { return undoManager; }

    // Told of what went wrong with the index (a damaged file set aside, a failed write).
    std::function<void (const juce::String&)> onProblem;

    // Reads the index; a missing one starts a new pool, a damaged one is renamed aside first.
    // Then the folder's debris is taken care of (PoolRecovery) and what came back is saved.
    void load() override;
    void save() override { saveIndex(); }
    bool saveIndex();

    // The entry's file: prefix + the name made legal (+ "-" + millis) + extension, never an
    // existing file. Written by the checked writer and read back equal before it is put in place;
    // result (when given) says whether that worked (a patch without data fails; nothing written).
    static juce::File writePatchFile (DevicePatch& patch, juce::File target, bool addTimeSuffix, juce::String prefix,
                                      int64_t millis, juce::Result* result = nullptr);
    static bool fillPatchNode (juce::File file, juce::ValueTree& node);
    // A file, its undo, and the node; the node, or an invalid one when the file could not be
    // written or did not read back (no node is added then).
    juce::ValueTree addPatch (DevicePatch& patch, juce::ValueTree& parent, int index);

    struct Added
    {
        std::vector<juce::ValueTree> nodes; // one per patch, in order: invalid where it failed
        int added = 0;
        bool saved = false; // the index naming them was written
    };
    // One transaction.
    Added addPatchesTracked (std::vector<DevicePatch*>& patches, int insertIndex, bool isBackup, juce::String groupName,
                             const Selection& selection, const juce::String& modelName);
    // As addPatchesTracked; returns how many patches it added.
    int addPatches (std::vector<DevicePatch*>& patches, int insertIndex, bool isBackup, juce::String groupName,
                    const Selection& selection, const juce::String& modelName);
    // Reads the ".vptc" files and adds what reads; failed (when given) receives how many of the
    // patches read could not be written into the pool.
    int addPatchFiles (const juce::StringArray& paths, const juce::String& groupName, bool isBackup,
                       const juce::String& modelName, int* failed = nullptr);

    void deleteSelection (const Selection& selection);
    void removeEmptyGroups();
    // Moves nodes under newParent at insertIndex keeping their order; groups never go into groups.
    void moveItems (const std::vector<juce::ValueTree>& nodes, juce::ValueTree newParent, int insertIndex);
    // One transaction: the move, the removal of groups left empty, the save.
    void moveSelection (const std::vector<juce::ValueTree>& nodes, juce::ValueTree newParent, int insertIndex);

    static std::vector<juce::ValueTree> selectedTrees (const Selection& selection);
    static std::vector<juce::ValueTree> selectedPatchTrees (const Selection& selection);
    bool isEntry (const juce::ValueTree& node) const;
    // The files of the entries among the nodes (groups and broken entries left out), at most max.
    std::vector<juce::File> entryFiles (const std::vector<juce::ValueTree>& nodes, size_t max) const;
    juce::File entryFile (const juce::ValueTree& node) const;

    // Copies for a drag to another application into the staging folder; the paths to hand over.
    juce::StringArray stageDragOut (const Selection& selection, const juce::File& staging) const;

    // Takes the older application's pool and backups over (LegacyImport); clears the undo history
    // when it added anything. Returns how many patches it added.
    int importLegacy (const juce::File& legacyFolder, const juce::String& modelName);

private:
    void tell (const juce::String& text);

    const PoolTraits& traits;
    juce::File folder;
    juce::File holding;
    juce::UndoManager& undoManager;
    PoolClock clock;
    juce::ValueTree root;
    bool saveRefused = false; // a damaged index could not be set aside: never written over
};
