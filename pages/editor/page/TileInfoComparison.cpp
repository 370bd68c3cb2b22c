/*
 * Decides equality by tying the compared fields of each record into tuples of references, first
 * the tile's own, then each parameter's in order.
 */
#include "pages/editor/page/TileInfoComparison.h"

#include <tuple>

namespace
{
// A field left out of this list can change without the comparison noticing.
auto fieldsOf (const PedalParamDisplay& p)
{
    return std::tie (p.name, p.valueText, p.noteCode, p.multiplier, p.textOnly, p.nameInverted, p.pMark, p.max,
                     p.altMax, p.displayFlags, p.value, p.paramIndex, p.isTempo);
}

auto fieldsOf (const PedalTileInfo& i)
{
    return std::tie (i.name, i.typeName, i.isOn, i.secondState, i.secondStateClear, i.valid, i.flags, i.effectId,
                     i.category, i.looperState);
}
} // namespace

bool sameTileInfo (const PedalTileInfo& a, const PedalTileInfo& b)
{
    if (fieldsOf (a) != fieldsOf (b) || a.params.size() != b.params.size())
        return false;
    // Equal sizes were checked above, so k is valid in both.
    for (size_t k = 0; k < a.params.size(); ++k)
        if (fieldsOf (a.params[k]) != fieldsOf (b.params[k]))
            return false;
    return true;
}
