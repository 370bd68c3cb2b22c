#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the editor page puts its tiles: n tiles side by side in a holder of the page's width or,
// with wide tiles, wide enough for n tiles of 244 pixels that then scroll.
struct EditorPageLayout
{
    static int holderWidth (int tiles, int pageWidth, bool wideTiles);
    // The slot each tile takes (the tile plus 16 pixels); 0 without tiles.
    static int slotWidth (int tiles, int holderWidth);
    static juce::Rectangle<int> tileBounds (int index, int tiles, int holderWidth);

    static constexpr int tileRowTop = 120, tileRowHeight = 280, bottomTop = 400;
};
