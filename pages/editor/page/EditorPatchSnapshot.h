#pragma once

#include "protocol/patch/DevicePatch.h"

#include <vector>

class SW;
class VdlEffect;

// What the editor page shows of one patch of the device's list, read under the controller's data
// lock in one go: a copy of the patch and, per unit entry (bounded by the patch's slot ids), the
// unit's slot, its own effect (the controller's "Invalid" record for an id the device lacks) and
// whether it counts towards the processor load.
struct EditorPatchSnapshot
{
    struct Unit
    {
        int unit = 0;
        int slot = 0;
        int32_t effectId = 0;
        VdlEffect* effect = nullptr;
        bool spansTwoSlots = false;
        bool excluded = false; // masked by words 0, 1 or 2, or an allowed category-11 unit
        bool showExt = false;
        bool marked = false; // an empty unit that shows the IR figure
    };

    // False (and nothing filled) when the row is not a patch of the list.
    bool read (SW& sw, int row);
    // The summed load of the units that count, as a fraction of the capacity; 0 when that is 0.
    static float loadFraction (float sum, unsigned capacity);

    DevicePatch patch;
    std::vector<Unit> units;
    float loadSum = 0.0f;
};
