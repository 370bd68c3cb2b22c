// The emulation change reads back the backups it wrote, from the user's folders: the patch file
// cut into blocks of any length, and the favourites file of 8-byte records. Neither may be read
// beyond its end, each block is exactly the length asked for, and each keeps its own slot.
#include "FuzzTarget.h"
#include "controller/maintenance/EmulationBackup.h"
#include "protocol/patch/PatchBlock.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the block length, as a device's patch data length would.
    const size_t length = 1 + (size_t) data[0] * 7;
    const juce::MemoryBlock file (data + 1, size - 1);

    const auto blocks = EmulationBackup::cutBlocks (file, length);
    fuzzCheck (blocks.size() == (file.getSize() + length - 1) / length, "every byte lands in a block");
    for (const auto& block : blocks)
    {
        fuzzCheck (block.getSize() == length, "a block has the length asked for");
        DevicePatch patch;
        parsePatch (block, patch);
    }

    const auto slots = EmulationBackup::readPatches (file, length);
    fuzzCheck (slots.size() == blocks.size(), "one slot per block");
    for (size_t i = 0; i < slots.size(); ++i)
    {
        fuzzCheck (slots[i].patch.number == (int32_t) i, "a block keeps its slot");
        const bool restored = slots[i].state == EmulationBackup::Slot::State::restored;
        fuzzCheck (restored == (slots[i].patch.rawBlock != nullptr), "only a restored slot has a block");
    }

    const auto records = EmulationBackup::parseFavourites (file);
    fuzzCheck (records.size() == file.getSize() / 8, "whole records only");
    return 0;
}
