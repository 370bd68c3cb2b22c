#pragma once

#include <juce_graphics/juce_graphics.h>

// The embedded pictures by role name ("star", "tickOn", ...); an empty image for an unknown role.
// Decoded once and then served from JUCE's image cache.
namespace Pictures
{
juce::Image get (const char* role);
bool has (const char* role);
} // namespace Pictures
