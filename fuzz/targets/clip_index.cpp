// The Clipboard's index ("Clips.db") is read from the user's folder and may be damaged.
#include "FuzzTarget.h"
#include "library/store/ClipStore.h"

// Feeds the bytes to ClipStore::readIndex and checks the outcome: an invalid tree needs an error
// text, a valid one the right root type and childless clips, and it must survive being written out
// and read again.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String error;
    const auto tree = ClipStore::readIndex (data, size, error);
    fuzzCheck (tree.isValid() || error.isNotEmpty(), "a refused index says why");
    if (tree.isValid())
    {
        fuzzCheck (tree.hasType (ClipStore::rootType), "the root is the Clipboard's");
        for (const auto& child : tree)
            fuzzCheck (child.hasType (ClipStore::itemType) && child.getNumChildren() == 0, "one level of clips");
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        juce::String again;
        // Compares content, not identity, since the second read builds a separate tree.
        fuzzCheck (ClipStore::readIndex (out.getData(), out.getDataSize(), again).isEquivalentTo (tree),
                   "a written index reads back");
    }
    return 0;
}
