#pragma once

#include "library/store/PoolTraits.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

// Reads a pool index (one ValueTree stream image) without trusting it: every count and length is
// checked against the bytes left before anything is allocated, and the tree must be the pool's
// root holding only its group and item nodes, groups at the top level only.
class PoolIndexReader
{
public:
    explicit PoolIndexReader (const PoolTraits& poolTraits) : traits (poolTraits) {}

    // The tree, or an invalid tree with the reason in error.
    juce::ValueTree read (const void* data, size_t size, juce::String& error) const;

private:
    struct Cursor
    {
        const uint8_t* data;
        size_t size;
        size_t pos = 0;
        size_t left() const { return size - pos; }
    };

    juce::ValueTree readNode (Cursor& in, int depth, juce::String& error) const;
    static bool isPropertyName (const juce::String& name);
    static bool isCanonical (const juce::String& text, const uint8_t* bytes, size_t size);
    static bool readString (Cursor& in, juce::String& out);
    static bool readCompressedInt (Cursor& in, int& out);
    static bool readVar (Cursor& in, juce::var& out);

    const PoolTraits& traits;
};
