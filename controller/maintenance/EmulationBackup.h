#pragma once

#include "protocol/effects/VdlEffect.h"
#include "protocol/patch/DevicePatch.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

// The two backups an emulation change keeps of the model it leaves: its patches, one block of
// the patch data length each, back to back; and its effects' favourite flags, 8-byte records
// (id and flag, little-endian). Neither has a header. A block of zero bytes stands for a slot
// whose patch the controller could not read: it is not backed up, and no patch block is all
// zeros (each starts with its tag), so earlier readers simply find it unreadable.
class EmulationBackup
{
public:
    struct Favourite
    {
        uint32_t id = 0;
        uint32_t value = 0;
    };

    // One block of a patch backup, by slot.
    struct Slot
    {
        enum class State
        {
            restored,    // `patch` holds it, numbered with its slot
            notBackedUp, // a zero block
            unreadable   // a block that does not parse
        };
        State state = State::notBackedUp;
        DevicePatch patch;
    };

    // Each patch's block with its name and comment written in, cut or padded to blockLength; a
    // patch without a block of its own (never read from the device) gives a zero block. The
    // patches' own blocks are not touched.
    static juce::MemoryBlock patchBlocks (const std::vector<DevicePatch>& patches, size_t blockLength);
    // The backup's blocks (cutBlocks), block n for slot n.
    static std::vector<Slot> readPatches (const juce::MemoryBlock& file, size_t blockLength);
    static juce::MemoryBlock favourites (const std::vector<VdlEffect*>& effects);

    // The file cut into blocks of blockLength from offset 0, a shorter last one padded with zeros.
    static std::vector<juce::MemoryBlock> cutBlocks (const juce::MemoryBlock& file, size_t blockLength);
    // The whole records of a favourites file; a partial last record is ignored.
    static std::vector<Favourite> parseFavourites (const juce::MemoryBlock& file);
    // Sets the flag of each record's effect (found by id; unknown ids are skipped) where it
    // differs, and gives those effects once each: only they need writing to the device.
    static std::vector<VdlEffect*> applyFavourites (const std::vector<Favourite>& records,
                                                    const std::function<VdlEffect* (uint32_t)>& findById);
};
