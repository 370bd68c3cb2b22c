/*
 * Draws small pictures and mode cursors with vector shapes instead of loading them. Each public
 * picture is held in a function-local static, so it is drawn on the first call and the returned
 * reference stays valid afterwards. The cursors share one arrow and differ in the badge at its
 * lower right, and the scissors outline serves both a badge and a picture of its own.
 */
#include "pages/editor/ChainStripPictures.h"

namespace ChainStripPictures
{
namespace
{
// The points are fractions of the area, so the shape scales with it: two rings at the bottom and
// two crossing blades above.
juce::Path scissorsPath (juce::Rectangle<float> area)
{
    juce::Path path;
    const auto w = area.getWidth(), h = area.getHeight(), x = area.getX(), y = area.getY();
    path.addEllipse (x + w * 0.05f, y + h * 0.62f, w * 0.3f, h * 0.3f);
    path.addEllipse (x + w * 0.65f, y + h * 0.62f, w * 0.3f, h * 0.3f);
    juce::Path blades;
    blades.addLineSegment ({ x + w * 0.3f, y + h * 0.65f, x + w * 0.78f, y + h * 0.05f }, w * 0.08f);
    blades.addLineSegment ({ x + w * 0.7f, y + h * 0.65f, x + w * 0.22f, y + h * 0.05f }, w * 0.08f);
    path.addPath (blades);
    return path;
}

juce::Image drawCursor (Cursor kind)
{
    // The last argument clears the image, which leaves everything outside the arrow and badge
    // transparent.
    juce::Image image (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (image);
    juce::Path arrow;
    // The tip lies at (2, 2), close to the hot spot at (0, 0), so the cursor points where it
    // clicks.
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
    g.strokePath (arrow, juce::PathStrokeType (2.5f));
    // The badge spans 34 to 62 on both axes and so stays inside the 64-pixel image.
    const juce::Rectangle<float> badge (34, 34, 28, 28);
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (badge, 5.0f);
    g.setColour (juce::Colours::black);
    switch (kind)
    {
        case Cursor::normal: // a grabbing hand: palm and knuckles
            g.fillRoundedRectangle (badge.reduced (6, 11).translated (0, 4), 4.0f);
            // Four knuckles, 5 wide and 5 apart, cover offsets 5 to 25 of the 28-pixel badge.
            for (int k = 0; k < 4; ++k)
                g.fillEllipse (badge.getX() + 5 + k * 5.0f, badge.getY() + 7, 5, 7);
            break;
        case Cursor::add:
            // Reducing 28 by 12 and 5 on both sides leaves a 4 x 18 bar; the next call turns it
            // sideways to complete the plus.
            g.fillRect (badge.reduced (12, 5));
            g.fillRect (badge.reduced (5, 12));
            break;
        case Cursor::remove:
            g.fillRect (badge.getX() + 6.0f, badge.getY() + 5.0f, 16.0f, 3.0f);
            g.fillRect (badge.getX() + 8.0f, badge.getY() + 10.0f, 12.0f, 14.0f);
            break;
        case Cursor::clip:
            g.fillPath (scissorsPath (badge.reduced (3)));
            break;
        case Cursor::addRefused:
            g.setColour (juce::Colour (200, 20, 20));
            g.drawEllipse (badge.reduced (4), 3.0f);
            g.drawLine (badge.getX() + 8, badge.getBottom() - 8, badge.getRight() - 8, badge.getY() + 8, 3.0f);
            break;
    }
    return image;
}
} // namespace

const juce::Image& warningTriangle()
{
    static const juce::Image image = [] {
        juce::Image picture (juce::Image::ARGB, 60, 64, true);
        juce::Graphics g (picture);
        juce::Path triangle;
        triangle.addTriangle (30, 4, 56, 56, 4, 56);
        g.setColour (juce::Colour (240, 190, 40));
        g.fillPath (triangle);
        g.setColour (juce::Colours::black);
        g.fillRect (27, 20, 6, 22);
        g.fillEllipse (27, 46, 6, 6);
        return picture;
    }();
    return image;
}

const juce::Image& insertionMarker()
{
    static const juce::Image image = [] {
        juce::Image picture (juce::Image::ARGB, 26, 114, true);
        juce::Graphics g (picture);
        g.setColour (juce::Colour (220, 30, 30));
        g.fillRect (0, 0, 26, 6);
        // The stem runs from 10 to 16, centred in the width of 26.
        g.fillRect (10, 0, 6, 114);
        g.fillRect (0, 108, 26, 6);
        return picture;
    }();
    return image;
}

const juce::Image& scissors()
{
    static const juce::Image image = [] {
        juce::Image picture (juce::Image::ARGB, 60, 60, true);
        juce::Graphics g (picture);
        g.setColour (juce::Colours::white);
        g.fillPath (scissorsPath ({ 4, 4, 52, 52 }));
        return picture;
    }();
    return image;
}

const juce::Image& cursorImage (Cursor kind)
{
    // The order must follow the enum, whose value is the index. The first call draws all five.
    static const juce::Image images[] { drawCursor (Cursor::normal), drawCursor (Cursor::add), drawCursor (Cursor::remove),
                                        drawCursor (Cursor::clip), drawCursor (Cursor::addRefused) };
    return images[(int) kind];
}

juce::MouseCursor cursor (Cursor kind)
{
    // At scale 2.0 the 64-pixel image appears 32 units wide.
    return juce::MouseCursor (juce::ScaledImage (cursorImage (kind), 2.0), { 0, 0 });
}
} // namespace ChainStripPictures
