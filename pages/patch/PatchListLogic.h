#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <vector>

// The patch list's decisions that need no component: bank colours, the drop marks and the
// reorder of dragged rows.
namespace PatchListLogic
{
// The number and name cells' colour of a row: its bank (row / perBank; a bank size of 0 puts
// every row in bank 0) modulo 10, from the even-row or the odd-row table.
juce::Colour bankColour (int row, int perBank);

enum class DropMark
{
    none,
    outline,    // a slot the drop will overwrite
    bottomLine, // the insertion point lies below this row
    topLine     // the insertion point lies above the first row
};

// What row `row` shows while a drag is over the list. draggedCount above 0: patches (from the
// pool, or files) written from insertIndex - 1 on; a pool drag at index 0 writes nothing and a
// file drag there writes from the first slot. draggedCount 0: rows being reordered.
DropMark dropMarkFor (int row, int insertIndex, int draggedCount, bool files);

// The rows with the selected ones (ascending, inside the list) moved, in their order, to the
// insertion index d (0..size). Nothing when d or a selected row is out of range. The steps go
// to `log` as "Insert patch s into d" and "Remove patch: r" lines.
template <typename Row>
std::optional<std::vector<Row>> reorderRows (const std::vector<Row>& rows, std::vector<int> selected, int d,
                                             std::ostream& log)
{
    std::sort (selected.begin(), selected.end());
    selected.erase (std::unique (selected.begin(), selected.end()), selected.end());
    const int size = (int) rows.size();
    if (d < 0 || d > size || selected.empty() || selected.front() < 0 || selected.back() >= size)
        return std::nullopt;

    auto result = rows;
    const int k = (int) selected.size();
    std::vector<int> removals;
    for (int j = k - 1; j >= 0; --j)
    {
        int source = selected[(size_t) j];
        if (source >= d)
            source += (int) removals.size(); // the copies already inserted before it
        const Row copy = result[(size_t) source];
        result.insert (result.begin() + d, copy);
        log << "Insert patch " << source << " into " << d << std::endl;
        int removal = selected[(size_t) j];
        if (removal >= d)
            removal += k;
        removals.push_back (removal);
    }
    std::sort (removals.begin(), removals.end());
    for (auto it = removals.rbegin(); it != removals.rend(); ++it)
    {
        result.erase (result.begin() + *it);
        log << "Remove patch: " << *it << std::endl;
    }
    return result;
}
} // namespace PatchListLogic
