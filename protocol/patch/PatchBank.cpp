/*
 * Maps a slot to bank, row and column and back (with 12 patches per bank and 4 per row, slot 17 is
 * bank 1, row 1, column 1) and sets patch numbers to list positions.
 */
#include "protocol/patch/PatchBank.h"

bool PatchBank::getLocation (unsigned slot, int* bank, unsigned* row, int* column) const
{
    if (patchesPerBank == 0 || patchesPerRow == 0)
        return false;
    const unsigned inBank = slot % patchesPerBank;
    if (bank != nullptr)
        *bank = (int) (slot / patchesPerBank);
    if (row != nullptr)
        *row = inBank / patchesPerRow;
    if (column != nullptr)
        *column = (int) (inBank % patchesPerRow);
    return true;
}

unsigned PatchBank::getSlot (unsigned bank, unsigned row, unsigned column) const
{
    return column + bank * patchesPerBank + row * patchesPerRow;
}

void PatchBank::renumberPatches()
{
    for (size_t i = 0; i < patches.size(); ++i)
    {
        auto& patch = patches[i];
        // Compared before the next line overwrites the old number.
        patch.needsWrite = patch.number != (int32_t) i;
        patch.number = (int32_t) i;
    }
}
