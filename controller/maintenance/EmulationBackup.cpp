/*
 * Turns patches and favourite flags into header-free byte blocks and back again. On the way out
 * patchBlocks gives each patch of the list exactly one block; on the way in readPatches has
 * cutBlocks split the file and takes a block's position as its slot number. The file does not
 * record the block length, so reading needs the same blockLength as writing did. Nothing here
 * keeps state or touches a disk or a device: callers load, save and send the results.
 */
#include "controller/maintenance/EmulationBackup.h"

#include "protocol/patch/PatchBlock.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t recordLength = 8;

void appendU32 (juce::MemoryBlock& block, uint32_t value)
{
    // Split by shifts, not copied from memory, so the file has the same byte order on any host:
    // 0x0102 becomes 02 01 00 00.
    const uint8_t bytes[4] { (uint8_t) value, (uint8_t) (value >> 8), (uint8_t) (value >> 16), (uint8_t) (value >> 24) };
    block.append (bytes, 4);
}

uint32_t readU32 (const uint8_t* p)
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}
} // namespace

juce::MemoryBlock EmulationBackup::patchBlocks (const std::vector<DevicePatch>& patches, size_t blockLength)
{
    juce::MemoryBlock out;
    if (blockLength == 0)
        return out;
    for (const auto& patch : patches)
    {
        if (patch.rawBlock == nullptr || patch.rawBlock->isEmpty())
        {
            // Leaving the patch out would move each later one a slot down, since reading back goes
            // by position alone.
            out.append (juce::MemoryBlock (blockLength, true).getData(), blockLength); // not backed up
            continue;
        }
        DevicePatch copy = patch;
        // Copies share the block: write into a private one.
        copy.rawBlock = std::make_shared<juce::MemoryBlock> (patch.rawBlock != nullptr ? *patch.rawBlock : juce::MemoryBlock());
        copy.writeNameAndComment();
        // Starts as zeros, so a shorter patch block is padded: 500 bytes in a 512-byte block leave
        // the last 12 at zero. A longer one is cut by the min below.
        juce::MemoryBlock block (blockLength, true);
        if (const auto n = std::min (blockLength, copy.rawBlock->getSize()); n > 0)
            std::memcpy (block.getData(), copy.rawBlock->getData(), n);
        out.append (block.getData(), block.getSize());
    }
    return out;
}

juce::MemoryBlock EmulationBackup::favourites (const std::vector<VdlEffect*>& effects)
{
    juce::MemoryBlock out;
    for (const auto* effect : effects)
    {
        appendU32 (out, effect->id);
        appendU32 (out, effect->favorite ? 1u : 0u);
    }
    return out;
}

std::vector<juce::MemoryBlock> EmulationBackup::cutBlocks (const juce::MemoryBlock& file, size_t blockLength)
{
    std::vector<juce::MemoryBlock> blocks;
    if (blockLength == 0)
        return blocks;
    const auto* bytes = static_cast<const uint8_t*> (file.getData());
    // With 1030 bytes and a blockLength of 512 the offsets are 0, 512 and 1024, and the last block
    // gets 6 bytes of data.
    for (size_t offset = 0; offset < file.getSize(); offset += blockLength)
    {
        juce::MemoryBlock block (blockLength, true);
        std::memcpy (block.getData(), bytes + offset, std::min (blockLength, file.getSize() - offset));
        blocks.push_back (std::move (block));
    }
    return blocks;
}

std::vector<EmulationBackup::Slot> EmulationBackup::readPatches (const juce::MemoryBlock& file, size_t blockLength)
{
    std::vector<Slot> slots;
    for (auto& block : cutBlocks (file, blockLength))
    {
        Slot slot;
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        // Tested before parsing, so a zero block keeps the default notBackedUp and is not reported
        // as unreadable.
        const bool zeros = std::all_of (bytes, bytes + block.getSize(), [] (uint8_t b) { return b == 0; });
        if (! zeros)
            slot.state = parsePatch (block, slot.patch) ? Slot::State::restored : Slot::State::unreadable;
        // The size before push_back is this block's position, from 0. It is set after parsing, so
        // it replaces whatever number the parse left in the patch.
        slot.patch.number = (int32_t) slots.size();
        slots.push_back (std::move (slot));
    }
    return slots;
}

std::vector<EmulationBackup::Favourite> EmulationBackup::parseFavourites (const juce::MemoryBlock& file)
{
    std::vector<Favourite> records;
    const auto* bytes = static_cast<const uint8_t*> (file.getData());
    // A 20-byte file gives the records at 0 and 8; the one at 16 would need 24 bytes and ends the
    // loop.
    for (size_t offset = 0; offset + recordLength <= file.getSize(); offset += recordLength)
        records.push_back ({ readU32 (bytes + offset), readU32 (bytes + offset + 4) });
    return records;
}

std::vector<VdlEffect*> EmulationBackup::applyFavourites (const std::vector<Favourite>& records,
                                                          const std::function<VdlEffect* (uint32_t)>& findById)
{
    std::vector<VdlEffect*> changed;
    for (const auto& record : records)
    {
        auto* effect = findById (record.id);
        if (effect == nullptr || (uint32_t) (effect->favorite ? 1 : 0) == record.value)
            continue;
        effect->favorite = record.value != 0;
        // An id may occur twice in the file: the later record decides the flag, and the effect is
        // still listed once.
        if (std::find (changed.begin(), changed.end(), effect) == changed.end())
            changed.push_back (effect);
    }
    return changed;
}
