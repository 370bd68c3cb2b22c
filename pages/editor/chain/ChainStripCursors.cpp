/*
 * Makes a mouse cursor from the picture stored for a strip mode, or the normal cursor when that
 * picture is not valid.
 */
#include "pages/editor/chain/ChainStripCursors.h"

#include "ui/pictures/Pictures.h"

namespace ChainStripCursors
{
juce::MouseCursor cursor (Cursor kind)
{
    // The order must follow the Cursor enum, whose value is the index.
    static const char* const roles[] { "cursorGrab", "cursorAdd", "cursorDelete", "cursorClip", "cursorAddRefused" };
    const auto image = Pictures::get (roles[(int) kind]);
    if (! image.isValid())
        return juce::MouseCursor::NormalCursor;
    return juce::MouseCursor (juce::ScaledImage (image, 2.0), { 0, 0 });
}
} // namespace ChainStripCursors
