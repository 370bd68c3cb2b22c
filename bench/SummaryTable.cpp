/*
 * Collects rows and notes and prints them as one aligned text table. print() first turns every row
 * into text cells, then takes each column's width from its longest cell, header included, so
 * nothing is written until all rows are known. The two queries judge the stored rows and do not
 * depend on printing.
 */
#include "SummaryTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
std::string number (double value)
{
    char text[32];
    // Fewer decimals as the value grows: 1.234 prints as 1.23, 12.34 as 12.3 and 123.4 as 123.
    // Negative values get two decimals.
    std::snprintf (text, sizeof (text), value >= 100.0 ? "%.0f" : value >= 10.0 ? "%.1f" : "%.2f", value);
    return text;
}

std::string pad (const std::string& text, size_t width)
{
    return text.size() >= width ? text : text + std::string (width - text.size(), ' ');
}
} // namespace

void SummaryTable::add (Row row)
{
    rows.push_back (std::move (row));
}

void SummaryTable::note (std::string text)
{
    notes.push_back (std::move (text));
}

void SummaryTable::print (std::ostream& out) const
{
    const std::vector<std::string> header { "figure", "value", "reference (same run)", "ratio", "goal", "" };
    std::vector<std::vector<std::string>> cells { header };
    for (const auto& row : rows)
        cells.push_back ({ row.figure, number (row.value) + " " + row.unit,
                           row.reference + " " + number (row.referenceValue) + " " + row.unit, row.ratio, row.goal,
                           ! row.hasGoal ? "" : row.met ? "met" : "MISSED" });

    std::vector<size_t> widths (header.size(), 0);
    for (const auto& line : cells)
        for (size_t i = 0; i < line.size(); ++i)
            widths[i] = std::max (widths[i], line[i].size());

    for (size_t l = 0; l < cells.size(); ++l)
    {
        std::string text;
        for (size_t i = 0; i < cells[l].size(); ++i)
            text += pad (cells[l][i], widths[i] + 2);
        // Drops the padding after the last filled cell, such as an empty goal column.
        while (! text.empty() && text.back() == ' ')
            text.pop_back();
        out << text << "\n";
        if (l == 0)
        {
            size_t total = 0;
            for (auto w : widths)
                total += w + 2;
            // Spans all columns without the gap after the last.
            out << std::string (total - 2, '-') << "\n";
        }
    }
    for (const auto& text : notes)
        out << "note: " << text << "\n";
}

std::vector<std::string> SummaryTable::unmeasured() const
{
    std::vector<std::string> figures;
    for (const auto& row : rows)
    {
        // Other units, such as plain counts, may rightly be zero.
        const bool timeOrRate = row.unit == "ms" || row.unit == "us" || row.unit == "MB/s";
        if (! std::isfinite (row.value) || (timeOrRate && row.value <= 0.0))
            figures.push_back (row.figure);
    }
    return figures;
}

bool SummaryTable::allGoalsMet() const
{
    // Rows without a goal pass, and so does an empty table.
    return std::all_of (rows.begin(), rows.end(), [] (const Row& r) { return ! r.hasGoal || r.met; });
}
