#pragma once

#include "controller/tiles/ClipData.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// The clip file (".vpcd"), little-endian: generation bits (4), feature mask (8), name (10, zero
// padded, no terminator at 10 characters), n (1), four zero bytes, L (4), n equal unit blocks of
// L / n bytes, m (1), m effect ids (4 each).
namespace ClipFile
{
constexpr size_t nameLength = 10;
constexpr size_t headerSize = 31;

// Reads the stored fields of a clip (not its effects). False, with `out` untouched, when the
// block and id counts differ, the blocks do not split into n equal parts, or a size reaches past
// the end of the data.
bool parse (const uint8_t* data, size_t size, ClipData& out);

// The file's bytes. False when the clip cannot be stored so that it reads back the same: more
// than 255 blocks or ids, or blocks of different sizes.
bool serialize (const ClipData& clip, juce::MemoryBlock& out);
} // namespace ClipFile
