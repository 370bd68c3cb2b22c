#pragma once

#include "controller/tiles/ClipData.h"
#include "protocol/patch/DevicePatch.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// Puts a clip's effect-table records and slot ids into a patch block and moves the patch-level
// slot masks past them. Works on copies: the patch and its block stay as they are.
namespace ClipSplice
{
// Where a clip inserted after `unit` goes: the first slot of unit (unit + 1) mod 256, so 255
// puts it before the first unit; past the last unit, the end of the patch. A two-slot unit is
// never split.
unsigned insertionSlot (const DevicePatch& patch, unsigned unit);

// Whether the clip can go into the patch's block at all: one record per id, all of the patch's
// record size, a block with an effect table and the slot-mask words of its generation. Empty
// when it can; otherwise the reason.
std::string check (const DevicePatch& patch, const ClipData& clip);

// The block's stated length once the clip is in.
uint64_t grownLength (const DevicePatch& patch, const ClipData& clip);

// The patch's block with the clip inserted at the slot. False (with the reason) when check
// refuses or the slot lies past the patch's slots.
bool splice (const DevicePatch& patch, const ClipData& clip, unsigned slot, juce::MemoryBlock& out, std::string& reason);
} // namespace ClipSplice
