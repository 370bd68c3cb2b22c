/*
 * Settings changes go straight to the device settings; other changes go to a block parsed from the
 * edit buffer's bytes. Both public methods edit that parsed copy and write it back only on
 * success, so a refused change leaves the bytes as they were. Older foot switches arrive as patch
 * parameters through apply, later ones through switchUnit, which first turns a window position
 * into a slot.
 */
#include "sim/patches/EditBufferChanges.h"

#include "sim/patches/DeviceSettings.h"
#include "sim/patches/EditBufferBlock.h"

namespace
{
constexpr uint8_t markedPosition = 17;

bool applySetting (const EditBufferChanges::Change& change, DeviceSettings& settings)
{
    auto values = settings.get();
    if (change.param == 2)
        values.tempo = (uint16_t) change.value;
    else if (change.param >= 10 && change.param <= 19)
        values.base[(size_t) (change.param - 10)] = (uint8_t) change.value;
    else
        return false;
    settings.set (values);
    return true;
}

// The first marked slot (word 18), if any.
std::optional<unsigned> markedSlot (const EditBufferBlock& block)
{
    // Word 18 holds one bit per slot and the lowest set bit wins: 0b1100 gives slot 2. The limit
    // of 32 keeps the shift inside the word's width, beyond which it is undefined.
    const auto marks = block.getWord (18);
    for (unsigned s = 0; s < block.slotCount() && s < 32; ++s)
        if (((marks >> s) & 1) != 0)
            return s;
    return std::nullopt;
}

// The slot a later generation's switch addresses at a window position.
std::optional<unsigned> switchedSlot (const EditBufferBlock& block, uint8_t position, bool embedded)
{
    const auto marked = markedSlot (block);
    if (position == markedPosition)
    {
        if (marked.has_value())
            return marked;
        for (unsigned s = 0; s < block.slotCount(); ++s)
            if ((block.slotId (s) >> 24) == 4)
                return s;
        return std::nullopt;
    }
    // With an embedded device, the window at 0 and slot 1 marked, position 0 stays slot 0 and
    // position 1 becomes slot 2, or slot 3 when id 1 follows the marked slot. The result may lie
    // past the last slot, which switchUnit checks.
    const unsigned first = block.getWord (8);
    unsigned slot = first + position;
    if (embedded && marked.has_value() && *marked >= first && *marked <= slot)
        slot += block.slotId (*marked + 1) == 1 ? 2u : 1u; // the marked unit has no position
    return slot;
}

bool applyToPatch (EditBufferBlock& block, const EditBufferChanges::Change& change)
{
    const auto p = change.param;
    const auto v = change.value;
    switch (p)
    {
        case 0: return block.setWord (7, v);
        case 1:
        {
            // setWord stands before ok, so a failure does not skip the later words; v = 3 asks for
            // 3, 4, 5, 6 and 7 in words 8 to 12.
            bool ok = true;
            for (unsigned k = 0; k < 5; ++k)
                ok = block.setWord (8 + k, v + k) && ok;
            return ok;
        }
        case 7: return block.insertSlot (v);
        case 8: return block.deleteUnit (v);
        // Two 7-bit slot numbers share the value, the from-slot lowest: 259 is 2 * 128 + 3 and
        // moves the unit at slot 3 to slot 2.
        case 9: return block.moveUnit (v & 0x7F, (v >> 7) & 0x7F);
        default: break;
    }
    if (p >= 3 && p <= 6) // a first-generation foot switch at window position p - 3: a press (1) toggles
    {
        const unsigned slot = block.getWord (8) + (unsigned) (p - 3);
        return v == 1 && block.setRecordField (slot, 0, block.getRecordField (slot, 0) != 0 ? 0 : 1);
    }
    if (p >= 57 && p <= 61)
        return block.setWord (20u + (unsigned) (p - 57), v);
    return false;
}
} // namespace

bool EditBufferChanges::apply (std::vector<uint8_t>& editBuffer, size_t length, const Change& change,
                               DeviceSettings& settings)
{
    // Comes before the block is read, so a settings change succeeds even when the buffer holds no
    // block.
    if (change.kind == Kind::Patch && applySetting (change, settings))
        return true;

    EditBufferBlock block;
    if (! block.read (editBuffer))
        return false;

    bool changed = false;
    if (change.kind == Kind::Patch)
    {
        changed = applyToPatch (block, change);
    }
    else if (change.kind == Kind::Name)
    {
        block.setNameCharacter (change.param, (uint8_t) (change.value & 0xFF));
        // setNameCharacter returns nothing, so success is judged by the index: 0 to 9 count.
        changed = change.param < 10;
    }
    else if (change.target == 91 || change.target == 92)
    {
        changed = false; // on/off of effects the edit buffer does not describe
    }
    else
    {
        changed = block.setRecordField (change.target, change.param, change.value);
    }
    if (changed)
        editBuffer = block.write (length);
    return changed;
}

std::optional<EditBufferChanges::Switched> EditBufferChanges::switchUnit (std::vector<uint8_t>& editBuffer,
                                                                          size_t length, const Change& change,
                                                                          bool embedded)
{
    EditBufferBlock block;
    if (change.value != 1 || ! block.read (editBuffer))
        return std::nullopt;
    const auto slot = switchedSlot (block, change.param, embedded);
    if (! slot.has_value() || *slot >= block.slotCount())
        return std::nullopt;
    const bool on = block.getRecordField (*slot, 0) == 0;
    if (! block.setRecordField (*slot, 0, on ? 1 : 0))
        return std::nullopt;
    editBuffer = block.write (length);
    return Switched { *slot, on };
}
