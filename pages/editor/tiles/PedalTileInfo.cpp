/*
 * Translates the controller's effect record into the plain fields a tile draws from.
 * pedalTileInfoOf copies the slot's values, then unpacks the 16-byte record of each knob through
 * the deviceParam functions and adds the marks from the module's descriptions.
 */
#include "pages/editor/tiles/PedalTileInfo.h"

#include <cstring>

namespace
{
uint16_t numberAt (const std::array<uint8_t, 16>& record, size_t offset)
{
    uint16_t n = 0;
    // Copying the bytes avoids a misaligned read and keeps the machine's byte order. The offset
    // may be at most 14, or the read passes the end of the record.
    std::memcpy (&n, record.data() + offset, sizeof (n));
    return n;
}
} // namespace

uint16_t deviceParamMax (const std::array<uint8_t, 16>& record) { return numberAt (record, 0); }
uint16_t deviceParamAltMax (const std::array<uint8_t, 16>& record) { return numberAt (record, 2); }

uint64_t deviceParamFlags (const std::array<uint8_t, 16>& record)
{
    uint64_t flags = 0;
    // The flag word fills the second half of the record, bytes 8 to 15.
    std::memcpy (&flags, record.data() + 8, sizeof (flags));
    return flags;
}

PedalTileInfo pedalTileInfoOf (const EffectInfo& info, const std::vector<VdlParamInfo>& paramInfo)
{
    PedalTileInfo tile;
    tile.name = info.name;
    tile.typeName = info.versionText;
    tile.isOn = info.active;
    tile.secondState = info.secondOn;
    tile.secondStateClear = info.secondOff;
    tile.valid = info.valid;
    tile.flags = info.flags;
    tile.effectId = info.effectId;
    tile.category = info.category;
    tile.looperState = info.looperState;
    for (const auto& knob : info.params)
    {
        PedalParamDisplay p;
        p.name = knob.name;
        p.valueText = knob.valueText;
        p.noteCode = knob.displayValue;
        p.multiplier = knob.displayFlags[0];
        p.textOnly = knob.displayFlags[2] != 0;
        p.max = deviceParamMax (knob.deviceParam);
        p.altMax = deviceParamAltMax (knob.deviceParam);
        p.displayFlags = deviceParamFlags (knob.deviceParam);
        p.value = knob.value;
        p.paramIndex = knob.paramIndex;
        p.isTempo = knob.isTempo;
        // With no description for this index, as when the list is empty, both marks stay false.
        if (knob.paramIndex < paramInfo.size())
        {
            p.nameInverted = paramInfo[knob.paramIndex].blackback;
            p.pMark = paramInfo[knob.paramIndex].pedal;
        }
        tile.params.push_back (std::move (p));
    }
    return tile;
}
