#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The chain strip's mode cursors: 64 x 64 pictures with the hot spot at (0, 0), shown at scale 2.0.
namespace ChainStripCursors
{
enum class Cursor { normal, add, remove, clip, addRefused };
juce::MouseCursor cursor (Cursor kind);
} // namespace ChainStripCursors
