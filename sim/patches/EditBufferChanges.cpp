#include "sim/patches/EditBufferChanges.h"

#include "sim/patches/DeviceSettings.h"
#include "sim/patches/EditBufferBlock.h"

namespace
{
constexpr uint8_t onOffTarget = 90, markedPosition = 17;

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

bool applyToPatch (EditBufferBlock& block, const EditBufferChanges::Change& change)
{
    const auto p = change.param;
    const auto v = change.value;
    switch (p)
    {
        case 0: return block.setWord (7, v);
        case 1:
        {
            bool ok = true;
            for (unsigned k = 0; k < 5; ++k)
                ok = block.setWord (8 + k, v + k) && ok;
            return ok;
        }
        case 7: return block.insertSlot (v);
        case 8: return block.deleteUnit (v);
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
        changed = change.param < 10;
    }
    else if (change.target == onOffTarget)
    {
        // A position in the display window; the marked unit's position moves nothing here.
        if (change.param != markedPosition)
            changed = block.setRecordField (block.getWord (8) + change.param, 0, change.value != 0 ? 1 : 0);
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
