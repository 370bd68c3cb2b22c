/*
 * Pure functions of their arguments that decide how a row of the patch list is painted: the colour
 * of its bank, and the mark it carries while a drag is over the list.
 */
#include "pages/patch/PatchListLogic.h"

namespace PatchListLogic
{
juce::Colour bankColour (int row, int perBank)
{
    static const juce::Colour even[10] { { 112, 142, 194 }, { 140, 126, 194 }, { 166, 118, 194 }, { 206, 106, 156 },
                                         { 253, 142, 105 }, { 253, 186, 105 }, { 208, 233, 115 }, { 121, 193, 115 },
                                         { 105, 178, 179 }, { 104, 165, 179 } };
    static const juce::Colour odd[10] { { 99, 120, 155 }, { 123, 113, 159 }, { 138, 105, 157 }, { 165, 97, 131 },
                                        { 210, 135, 110 }, { 210, 165, 110 }, { 177, 193, 114 }, { 106, 155, 102 },
                                        { 89, 137, 139 },  { 88, 129, 139 } };
    // With perBank 4, row 9 is in bank 2 and, being odd, takes odd[2]; bank 12 wraps round to the
    // same entry.
    const int bank = perBank > 0 ? std::max (0, row) / perBank : 0;
    return (row % 2 == 0 ? even : odd)[bank % 10];
}

DropMark dropMarkFor (int row, int insertIndex, int draggedCount, bool files)
{
    if (insertIndex < 0)
        return DropMark::none;
    if (draggedCount > 0)
    {
        if (insertIndex == 0 && ! files)
            return DropMark::none;
        // insertIndex 3 with two patches outlines rows 2 and 3. The max lets a file drag at index
        // 0 start at row 0 instead of -1.
        const int first = std::max (0, insertIndex - 1);
        return row >= first && row < first + draggedCount ? DropMark::outline : DropMark::none;
    }
    if (insertIndex == 0)
        return row == 0 ? DropMark::topLine : DropMark::none;
    return row == insertIndex - 1 ? DropMark::bottomLine : DropMark::none;
}
} // namespace PatchListLogic
