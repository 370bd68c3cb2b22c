/*
 * Copies one patch of the list and derives a record per unit plus the summed load, all in a single
 * pass under the data lock. The patch and the unit values are copies, but each unit's effect stays
 * a pointer.
 */
#include "pages/editor/page/EditorPatchSnapshot.h"

#include "controller/core/SW.h"

#include <mutex>

bool EditorPatchSnapshot::read (SW& sw, int row)
{
    std::lock_guard<std::recursive_mutex> lock (sw.getDataLock());
    auto& list = sw.getPatchList();
    // A bad row returns before anything is overwritten, so the result of an earlier read stays in
    // place.
    if (row < 0 || row >= (int) list.size())
        return false;
    patch = list[(size_t) row];
    units.clear();
    loadSum = 0.0f;
    // Above 255 the cast to uint8_t would wrap and ask for unit 0 again.
    for (size_t u = 0; u < patch.unitParams.size() && u < 256; ++u)
    {
        const auto& entry = patch.unitParams[u];
        Unit unit;
        unit.unit = (int) u;
        unit.slot = sw.slotOfUnit ((uint8_t) u, false);
        if (unit.slot >= (int) patch.slotEffectIds.size())
            break;
        const auto s = (unsigned) (uint8_t) unit.slot;
        unit.effectId = entry.effectId;
        unit.spansTwoSlots = entry.spansNextSlot;
        unit.excluded = patch.isUnitBitSet (s, patch.patchWords[0]) || patch.isUnitBitSet (s, patch.patchWords[1])
                        || patch.isUnitBitSet (s, patch.patchWords[2]) || patch.isCategory11UnitAllowed (s);
        // The bound comes first because a shift by 32 or more is undefined for a 32-bit word.
        unit.showExt = s < 32 && ((patch.patchWords[4] >> s) & 1u) != 0;
        if (entry.effectId == 0)
        {
            unit.effect = &sw.getBypassEffect();
            unit.marked = patch.isUnitMarked (s);
        }
        else
        {
            unit.effect = sw.getDeviceEffects().find ((uint32_t) entry.effectId, 0, true);
            if (unit.effect == nullptr)
                unit.effect = &sw.getInvalidEffect();
        }
        if (! unit.excluded && unit.effect != nullptr)
            loadSum += unit.effect->dspLoad;
        units.push_back (unit);
    }
    return true;
}

float EditorPatchSnapshot::loadFraction (float sum, unsigned capacity)
{
    return capacity == 0 ? 0.0f : sum / (float) capacity;
}
