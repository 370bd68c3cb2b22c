// Pool index files ("PatchPool.db") are read from the user's folder and may be damaged.
#include "FuzzTarget.h"
#include "library/store/PoolIndexReader.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String error;
    const auto tree = PoolIndexReader (PoolTraits::patchPool()).read (data, size, error);
    fuzzCheck (tree.isValid() || error.isNotEmpty(), "a refused index says why");
    if (tree.isValid())
    {
        fuzzCheck (tree.hasType ("PoolRoot"), "the root is the pool's");
        for (const auto& child : tree)
            for (const auto& grandchild : child)
                fuzzCheck (grandchild.hasType ("Patch") && grandchild.getNumChildren() == 0, "two levels at most");
        // What was accepted reads the same way once written back.
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        juce::String again;
        fuzzCheck (PoolIndexReader (PoolTraits::patchPool()).read (out.getData(), out.getDataSize(), again)
                       .isEquivalentTo (tree),
                   "a written index reads back");
    }
    return 0;
}
