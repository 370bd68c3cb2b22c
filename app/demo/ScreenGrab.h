#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Pictures of what the X server shows, for what a component snapshot cannot capture: the web
// view is a window of another process embedded in ours.
namespace ScreenGrab
{
// The screen area (in physical pixels of the default display) as an RGB image; invalid when
// there is no X display.
juce::Image grab (juce::Rectangle<int> screenArea);
// Draws each web view showing in the window over its place in image (the window's snapshot).
void drawWebViews (juce::Component& window, juce::Image& image);
} // namespace ScreenGrab
