/*
 * Sets up a throwaway pool on disk for the tests and opens stores on it that share one undo
 * manager, time and problem list.
 */
#include "library/PoolTestFolder.h"

#include "protocol/patch/PatchBlock.h"

namespace strumwell::test
{
PoolTestFolder::PoolTestFolder()
    : documents (juce::File::createTempFile ("pool-test"))
{
    documents.createDirectory();
    patches().createDirectory();
    store = reopen();
}

PoolTestFolder::~PoolTestFolder()
{
    // The store is closed first, so that it no longer uses the folder when that is deleted.
    store.reset();
    documents.deleteRecursively();
}

// The store calls back into this object and must not outlive it.
std::unique_ptr<PoolStore> PoolTestFolder::reopen()
{
    PoolClock clock { [this] { return millis; }, [this] { return localTime; } };
    auto fresh = std::make_unique<PoolStore> (PoolTraits::patchPool(), patches(), holding(), undo, clock);
    // Set before load(), which can already report a damaged index.
    fresh->onProblem = [this] (const juce::String& text) { problems.add (text); };
    fresh->load();
    return fresh;
}

DevicePatch PoolTestFolder::patchNamed (const std::string& name)
{
    DevicePatch patch;
    const auto block = PatchBlockBuilder::standard().name (name).build();
    parsePatch (block, patch);
    patch.name = name; // the name as the device reports it, also when the block cannot hold it
    return patch;
}

PoolStore::Selection PoolTestFolder::select (std::initializer_list<juce::ValueTree> nodes)
{
    PoolStore::Selection selection;
    for (const auto& node : nodes)
        selection.push_back ({ node, false });
    return selection;
}
} // namespace strumwell::test
