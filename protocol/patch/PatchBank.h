#pragma once

#include "protocol/patch/DevicePatch.h"

#include <cstdint>
#include <vector>

// How one part (bank, row or column) of a patch label is numbered on the device.
struct PatchNumberFormat
{
    uint8_t offset = 0;
    int32_t kind = 0;
    uint8_t width = 0;
};

// The device's patch memory: its layout, its numbering and the patch list.
class PatchBank
{
public:
    // bank = slot / patchesPerBank, row = (slot % patchesPerBank) / patchesPerRow,
    // column = (slot % patchesPerBank) % patchesPerRow. False when either count is 0.
    bool getLocation (unsigned slot, int* bank, unsigned* row, int* column) const;
    unsigned getSlot (unsigned bank, unsigned row, unsigned column) const;
    // Numbers every patch by its index, marking those whose number changed.
    void renumberPatches();

    uint16_t patchCount = 0;
    uint16_t patchDataLength = 0; // raw block bytes the device takes
    uint16_t patchesPerBank = 0;
    uint16_t patchesPerRow = 0;
    int32_t numberingMode = 0;
    PatchNumberFormat columnFormat;
    PatchNumberFormat rowFormat;
    PatchNumberFormat bankFormat;
    int preselectedPatch = -1;
    int editingIndex = -1;
    std::vector<DevicePatch> patches;
};
