#pragma once

#include <juce_graphics/juce_graphics.h>

// The font of every text painter: "Arial Unicode MS" while the "language" setting is "ja",
// else "Arial". The setting is read on every call, so a change applies to the next paint.
juce::Font getAppFont (int styleFlags, float height);

// The "language" setting, "<nonexist>" when it is missing or the settings are closed.
juce::String readLanguageSetting();
