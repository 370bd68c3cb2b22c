/*
 * Turns a tile count and page width into a holder width, a slot width and centred tile rectangles,
 * each figure feeding the next.
 */
#include "pages/editor/page/EditorPageLayout.h"

#include <algorithm>

int EditorPageLayout::holderWidth (int tiles, int pageWidth, bool wideTiles)
{
    return wideTiles ? std::max (tiles * 244 + 16, pageWidth) : pageWidth;
}

int EditorPageLayout::slotWidth (int tiles, int holder)
{
    return tiles > 0 ? std::min (holder / tiles, 260) : 0;
}

juce::Rectangle<int> EditorPageLayout::tileBounds (int index, int tiles, int holder)
{
    const int slot = slotWidth (tiles, holder);
    if (slot <= 0)
        return {};
    const int width = slot - 16;
    // Three tiles in a holder of 1000: slot 260, first x 118, width 244, height 268.
    const int first = (int) ((holder - tiles * slot) * 0.5 + 8);
    return { first + index * slot, 0, width, (int) (width * 1.1) };
}
