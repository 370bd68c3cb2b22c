#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The chain strip's pictures and mode cursors, drawn once in code at twice their shown size.
namespace ChainStripPictures
{
const juce::Image& warningTriangle(); // 60 x 64
const juce::Image& insertionMarker(); // 26 x 114
const juce::Image& scissors();        // 60 x 60

enum class Cursor { normal, add, remove, clip, addRefused };
// A 64 x 64 arrow with the mode's badge, hot spot (0, 0), shown at scale 2.0.
juce::MouseCursor cursor (Cursor kind);
const juce::Image& cursorImage (Cursor kind);
} // namespace ChainStripPictures
