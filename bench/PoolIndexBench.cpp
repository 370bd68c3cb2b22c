/*
 * Writes a pool index as a juce::ValueTree and times PoolStore's load and save against plain JUCE
 * streams. writeIndex() prepares the folder and has to run before the measuring functions, which
 * look for the index under the name the traits give. Each of them reports microseconds per pass
 * through setPerRun(), and the two save measurements load their store once, ahead of the timed
 * loop.
 */
#include "PoolIndexBench.h"

#include "PerRun.h"

#include "library/store/PoolStore.h"

namespace PoolIndexBench
{
void writeIndex (const PoolTraits& traits, const juce::File& folder, int groups, int groupSize, int loose)
{
    juce::ValueTree root (traits.rootType, { { "name", "root" }, { "GroupCount", groups + 1 } });
    int n = 0;
    // The counter runs on across groups and loose entries, so no two share a name or a file name.
    // With 100 groups of 90, the first loose entry is number 9000.
    const auto entry = [&] {
        const auto name = traits.fallbackName + " " + juce::String (n);
        return juce::ValueTree (traits.itemType, { { "name", name },
                                                   { "filename", name + "-" + juce::String (1715955900000 + n++) + traits.extension } });
    };
    for (int g = 0; g < groups; ++g)
    {
        juce::ValueTree group (traits.groupType, { { "name", traits.groupPrefix + juce::String (g + 1) } });
        for (int i = 0; i < groupSize; ++i)
            group.appendChild (entry(), nullptr);
        root.appendChild (group, nullptr);
    }
    for (int i = 0; i < loose; ++i)
        root.appendChild (entry(), nullptr);
    folder.createDirectory();
    juce::FileOutputStream out (folder.getChildFile (traits.indexName));
    // JUCE opens an existing file for appending; without the rewind and truncation a new index
    // would land behind the old one.
    out.setPosition (0);
    out.truncate();
    root.writeToStream (out);
    out.flush();
}

void load (benchmark::State& state, const PoolTraits& traits, const juce::File& folder)
{
    juce::UndoManager undo;
    for (auto _ : state)
    {
        // A fresh store per pass, so each load starts with nothing held from the pass before.
        PoolStore store (traits, folder, folder.getChildFile ("Temp"), undo);
        store.load();
        int items = 0;
        for (const auto& child : store.getRoot()) // the top-level items the panel builds
            items += child.isValid() ? 1 : 0;
        benchmark::DoNotOptimize (items);
    }
    BenchFigures::setPerRun (state);
}

void bareRead (benchmark::State& state, const PoolTraits& traits, const juce::File& folder)
{
    for (auto _ : state)
    {
        juce::MemoryBlock bytes;
        folder.getChildFile (traits.indexName).loadFileAsData (bytes);
        // The stream reads straight from the block without copying it, so the block has to outlive
        // it.
        juce::MemoryInputStream in (bytes, false);
        auto tree = juce::ValueTree::readFromStream (in);
        benchmark::DoNotOptimize (tree.getNumChildren());
    }
    BenchFigures::setPerRun (state);
}

void save (benchmark::State& state, const PoolTraits& traits, const juce::File& folder)
{
    juce::UndoManager undo;
    PoolStore store (traits, folder, folder.getChildFile ("Temp"), undo);
    store.load();
    for (auto _ : state)
        benchmark::DoNotOptimize (store.saveIndex());
    BenchFigures::setPerRun (state);
}

void plainWrite (benchmark::State& state, const PoolTraits& traits, const juce::File& folder)
{
    juce::UndoManager undo;
    PoolStore store (traits, folder, folder.getChildFile ("Temp"), undo);
    store.load();
    const auto target = folder.getChildFile ("plain.db");
    for (auto _ : state)
    {
        // Deleted first, as the stream would otherwise append and the file would grow with each
        // pass.
        target.deleteFile();
        juce::FileOutputStream out (target, 16384);
        store.getRoot().writeToStream (out);
        out.flush();
    }
    BenchFigures::setPerRun (state);
}
} // namespace PoolIndexBench
