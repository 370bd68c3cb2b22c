#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Reads a whole outside file with a size limit. Only a regular file is read (links are followed,
// the opened descriptor is what is checked): a FIFO, device, directory or socket is refused at
// once, without blocking, and so is a file larger than the limit, before any of it is read.
class BoundedFileReader
{
public:
    // Replaces out's content with the file's bytes; a failed Result says why (out is then empty).
    static juce::Result read (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out);

    static constexpr size_t patchFileLimit = 1 << 20;
    // Pool indexes and lists: far above any real one.
    static constexpr size_t indexFileLimit = size_t (256) << 20;
};
