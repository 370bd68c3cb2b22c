/*
 * Orders two effect rows for a sort by the chosen column, turning the direction by swapping the
 * comparison rather than reversing the result. That is what lets the tie-breaks stay ascending
 * both ways.
 */
#include "pages/effect/EffectListComparator.h"

namespace
{
uint32_t lowId (const EffectListRow& row)
{
    // Drops the top byte, which holds the category: 0x0100000A and 0x0200000A both give 10.
    return (uint32_t) row.effectId & 0xFFFFFFu;
}

// Category number, then the id's low bits: the same in both directions.
bool byCategoryThenId (const EffectListRow& a, const EffectListRow& b)
{
    if (a.category != b.category)
        return a.category < b.category;
    return lowId (a) < lowId (b);
}
} // namespace

bool EffectListComparator::sorts (int columnId)
{
    return columnId == categoryColumn || columnId == effectColumn || columnId == powerColumn
           || columnId == useColumn || columnId == favoriteColumn;
}

bool EffectListComparator::operator() (const EffectListRow& a, const EffectListRow& b) const
{
    switch (column)
    {
        case categoryColumn:
            if (a.category != b.category)
                return forwards ? a.category < b.category : a.category > b.category;
            return lowId (a) < lowId (b);
        case effectColumn:
            // UTF-8 byte order is code point order.
            return forwards ? a.name < b.name : a.name > b.name;
        case powerColumn:
            return forwards ? a.load < b.load : a.load > b.load;
        case useColumn:
            if (a.usage != b.usage)
                return forwards ? a.usage < b.usage : a.usage > b.usage;
            return byCategoryThenId (a, b);
        case favoriteColumn:
            // Forwards puts favourites first, as true counts as greater than false.
            if (a.favorite != b.favorite)
                return forwards ? a.favorite > b.favorite : a.favorite < b.favorite;
            return byCategoryThenId (a, b);
        default:
            // Calls any two rows equivalent, so a sort with such a column would promise no order;
            // callers ask sorts() first.
            return false;
    }
}
