#pragma once

#include <juce_graphics/juce_graphics.h>

// The panel a page paints instead of its content while the device is not ready: what was found
// and, without a device, what to check. Paints nothing for states without a message.
void drawDeviceStatusMessage (juce::Graphics& g, int width, int height, int deviceState);
