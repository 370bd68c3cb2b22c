#pragma once

#include <juce_core/juce_core.h>

// What one pool calls its nodes and files; the Patch Pool and the IR Pool share the store.
struct PoolTraits
{
    juce::Identifier rootType;
    juce::Identifier groupType;
    juce::Identifier itemType;
    juce::String folderName;   // under the documents folder
    juce::String indexName;    // the index file in the pool folder
    juce::String extension;    // of the pool's files, with the dot
    juce::String groupPrefix;  // automatically named groups: prefix + number
    juce::String fallbackName; // a file name left empty by making it legal
    bool writesBlocks = true;  // true: files are written from patch blocks; false: copied

    static const PoolTraits& patchPool();
    static const PoolTraits& irPool();
};
