#pragma once

#include "pages/effect/EffectListRow.h"

// The effect list's sort order for one column and direction. Category, use and favourite ties
// keep the category number, then the id's low 24 bits, ascending in both directions.
class EffectListComparator
{
public:
    enum Column
    {
        categoryColumn = 1,
        effectColumn = 2,
        powerColumn = 3,
        commentColumn = 4,
        useColumn = 5,
        favoriteColumn = 6
    };

    EffectListComparator (int columnId, bool isForwards) : column (columnId), forwards (isForwards) {}

    // Whether the column sorts at all; the comment column and unknown ids do not.
    static bool sorts (int columnId);
    bool operator() (const EffectListRow& a, const EffectListRow& b) const;

private:
    int column;
    bool forwards;
};
