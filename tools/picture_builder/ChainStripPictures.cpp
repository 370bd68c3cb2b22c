/*
 * Paints warning, marker, scissors and cursor pictures with vector shapes and registers them in
 * the picture table. The append function adds rows of name, width, height and painter; the
 * painters run only when a row's function is called. The cursors share one painter that takes a
 * badge, and the scissors outline serves both the large picture and a cursor's badge.
 */
#include "ChainStripPictures.h"

namespace
{
// Works in fractions of the area, so it fits any size. The two blades mirror each other and cross
// at the middle, 40 percent down; the rings sit below them. Line segments are added as outlines
// with a thickness, so the caller fills the whole shape in one go.
juce::Path scissorsPath (juce::Rectangle<float> area)
{
    juce::Path path;
    const auto w = area.getWidth(), h = area.getHeight(), x = area.getX(), y = area.getY();
    path.addEllipse (x + w * 0.05f, y + h * 0.62f, w * 0.3f, h * 0.3f);
    path.addEllipse (x + w * 0.65f, y + h * 0.62f, w * 0.3f, h * 0.3f);
    path.addLineSegment ({ x + w * 0.3f, y + h * 0.65f, x + w * 0.78f, y + h * 0.05f }, w * 0.08f);
    path.addLineSegment ({ x + w * 0.7f, y + h * 0.65f, x + w * 0.22f, y + h * 0.05f }, w * 0.08f);
    return path;
}

void paintWarning (juce::Graphics& g, float w, float h)
{
    juce::Path triangle;
    triangle.addTriangle (w / 2, h * 0.06f, w * 0.94f, h * 0.88f, w * 0.06f, h * 0.88f);
    g.setColour (juce::Colour (240, 190, 40));
    g.fillPath (triangle);
    g.setColour (juce::Colours::black);
    g.fillRect (w * 0.45f, h * 0.31f, w * 0.1f, h * 0.34f);
    // Both diameters come from the width, which keeps the dot round although the picture is 60 x
    // 64.
    g.fillEllipse (w * 0.45f, h * 0.72f, w * 0.1f, w * 0.1f);
}

// The strokes stay 6 pixels thick at any size; at a width of 26 the stem runs from x 10 to 16,
// between bars at the top and bottom.
void paintMarker (juce::Graphics& g, float w, float h)
{
    g.setColour (juce::Colour (220, 30, 30));
    g.fillRect (0.0f, 0.0f, w, 6.0f);
    g.fillRect (w / 2 - 3, 0.0f, 6.0f, h);
    g.fillRect (0.0f, h - 6, w, 6.0f);
}

void paintScissors (juce::Graphics& g, float w, float h)
{
    g.setColour (juce::Colours::white);
    g.fillPath (scissorsPath ({ w * 0.07f, h * 0.07f, w * 0.86f, h * 0.86f }));
}

enum class Badge { grab, add, remove, clip, refused };

// Uses fixed coordinates for a 64 x 64 picture and takes no size, so another size in the table
// would not scale it. The arrow's tip is at (2, 2).
void paintCursor (juce::Graphics& g, Badge badge)
{
    juce::Path arrow;
    arrow.startNewSubPath (2, 2);
    arrow.lineTo (2, 40);
    arrow.lineTo (12, 31);
    arrow.lineTo (19, 46);
    arrow.lineTo (25, 43);
    arrow.lineTo (18, 29);
    arrow.lineTo (31, 29);
    arrow.closeSubPath();
    g.setColour (juce::Colours::black);
    g.fillPath (arrow);
    g.setColour (juce::Colours::white);
    // Drawn after the black fill, so the white edge keeps the arrow visible on dark ground. The
    // colour stays white for the badge's box below.
    g.strokePath (arrow, juce::PathStrokeType (2.5f));
    const juce::Rectangle<float> box (34, 34, 28, 28);
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (juce::Colours::black);
    switch (badge)
    {
        case Badge::grab: // palm and knuckles
            // The palm spans x 40 to 56; the four knuckles start at x 39, 44, 49 and 54.
            g.fillRoundedRectangle (box.reduced (6, 11).translated (0, 4), 4.0f);
            for (int k = 0; k < 4; ++k)
                g.fillEllipse (box.getX() + 5 + (float) k * 5.0f, box.getY() + 7, 5, 7);
            break;
        case Badge::add:
            // Two crossed bars of 4 x 18 and 18 x 4 form the plus.
            g.fillRect (box.reduced (12, 5));
            g.fillRect (box.reduced (5, 12));
            break;
        case Badge::remove: // a bin and its lid
            g.fillRect (box.getX() + 6.0f, box.getY() + 5.0f, 16.0f, 3.0f);
            g.fillRect (box.getX() + 8.0f, box.getY() + 10.0f, 12.0f, 14.0f);
            break;
        case Badge::clip:
            g.fillPath (scissorsPath (box.reduced (3)));
            break;
        case Badge::refused:
            g.setColour (juce::Colour (200, 20, 20));
            g.drawEllipse (box.reduced (4), 3.0f);
            g.drawLine (box.getX() + 8, box.getBottom() - 8, box.getRight() - 8, box.getY() + 8, 3.0f);
            break;
    }
}
} // namespace

void appendChainStripPictures (std::vector<PictureRecipe>& table)
{
    table.push_back ({ "chainWarning", 60, 64, paintWarning });
    table.push_back ({ "chainInsertMarker", 26, 114, paintMarker });
    table.push_back ({ "chainScissors", 60, 60, paintScissors });
    // The lambdas fix the badge and drop the size, which gives paintCursor the painter form that
    // the table expects.
    table.push_back ({ "cursorGrab", 64, 64, [] (auto& g, float, float) { paintCursor (g, Badge::grab); } });
    table.push_back ({ "cursorAdd", 64, 64, [] (auto& g, float, float) { paintCursor (g, Badge::add); } });
    table.push_back ({ "cursorDelete", 64, 64, [] (auto& g, float, float) { paintCursor (g, Badge::remove); } });
    table.push_back ({ "cursorClip", 64, 64, [] (auto& g, float, float) { paintCursor (g, Badge::clip); } });
    table.push_back ({ "cursorAddRefused", 64, 64, [] (auto& g, float, float) { paintCursor (g, Badge::refused); } });
}
