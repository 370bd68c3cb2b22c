/*
 * Pins down the row arithmetic behind the patch list without building a component: a row's colour,
 * the order after a drop, and the mark drawn while dragging. Each test feeds a table of cases to
 * one function and compares what it returns. The reorder test also reads the log the function
 * writes, because that shows the order of its steps.
 */
#include "pages/patch/PatchListLogic.h"

#include <gtest/gtest.h>

#include <sstream>

namespace strumwell::test
{
using PatchListLogic::DropMark;

TEST (PatchListLogic, BankColoursFollowTheBankAndAlternateByRow)
{
    struct Case
    {
        int row, perBank;
        juce::Colour expected;
    };
    // The colours repeat after ten banks: row 99 is an odd row of bank 9, and row 100 is back at
    // the colour of row 0. A perBank of 0 must not divide; row 57 then gets the odd shade of bank
    // 0.
    for (const auto& c : { Case { 0, 10, { 112, 142, 194 } }, Case { 9, 10, { 99, 120, 155 } },
                           Case { 10, 10, { 140, 126, 194 } }, Case { 99, 10, { 88, 129, 139 } },
                           Case { 100, 10, { 112, 142, 194 } }, Case { 101, 10, { 99, 120, 155 } },
                           Case { 57, 0, { 99, 120, 155 } } })
        EXPECT_EQ (PatchListLogic::bankColour (c.row, c.perBank), c.expected) << "row " << c.row << " of " << c.perBank;
}

TEST (PatchListLogic, ReorderMovesTheSelectionToTheInsertionPoint)
{
    const std::vector<char> rows { 'A', 'B', 'C', 'D', 'E' };
    struct Case
    {
        std::vector<int> selected;
        int d;
        const char* expected; // null: the drop is ignored
    };
    // d is a gap in the list as it stands before the move, from 0 above A to 5 below E. With rows
    // 0 and 3 and d = 2, A and D land in front of C: BADCE.
    for (const auto& c : { Case { { 1, 3 }, 5, "ACEBD" }, Case { { 1, 3 }, 1, "ABDCE" }, Case { { 0, 3 }, 2, "BADCE" },
                           Case { { 2 }, 3, "ABCDE" }, Case { { 2 }, 2, "ABCDE" }, Case { { 4 }, 0, "EABCD" },
                           Case { { 1, 3 }, -1, nullptr }, Case { { 1, 3 }, 6, nullptr }, Case { { 1, 5 }, 2, nullptr },
                           Case { {}, 2, nullptr } })
    {
        std::ostringstream log;
        const auto result = PatchListLogic::reorderRows (rows, c.selected, c.d, log);
        if (c.expected == nullptr)
        {
            EXPECT_FALSE (result.has_value()) << "d = " << c.d;
            EXPECT_TRUE (log.str().empty());
            continue;
        }
        ASSERT_TRUE (result.has_value()) << "d = " << c.d;
        EXPECT_EQ (std::string (result->begin(), result->end()), c.expected) << "d = " << c.d;
    }

    std::ostringstream log;
    PatchListLogic::reorderRows (rows, { 1, 3 }, 5, log);
    // Inserting everything before removing, from the highest row down, keeps the lower indices
    // valid: ABCDED, ABCDEBD, then ABCEBD and ACEBD.
    EXPECT_EQ (log.str(), "Insert patch 3 into 5\nInsert patch 1 into 5\nRemove patch: 3\nRemove patch: 1\n");
}

TEST (PatchListLogic, DropMarksShowTheSlotsWrittenOrTheInsertionLine)
{
    struct Case
    {
        const char* what;
        int insertIndex, count;
        bool files;
        std::vector<DropMark> rows; // rows 0..4
    };
    const auto o = DropMark::outline, n = DropMark::none;
    // With a count, slots are outlined from insertIndex - 1: index 2 and three patches mark rows 1
    // to 3.
    for (const auto& c : {
             Case { "three pool patches below row 1", 2, 3, false, { n, o, o, o, n } },
             Case { "pool patches above the first row write nothing", 0, 3, false, { n, n, n, n, n } },
             Case { "files above the first row write from slot 0", 0, 2, true, { o, o, n, n, n } },
             Case { "rows below row 2", 3, 0, false, { n, n, DropMark::bottomLine, n, n } },
             Case { "rows above the first row", 0, 0, false, { DropMark::topLine, n, n, n, n } },
             Case { "no insertion point", -1, 3, false, { n, n, n, n, n } },
         })
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ (PatchListLogic::dropMarkFor (row, c.insertIndex, c.count, c.files), c.rows[(size_t) row])
                << c.what << ", row " << row;
}
} // namespace strumwell::test
