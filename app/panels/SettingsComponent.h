#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The Preferences panel (stand-in of its final size until its content is built).
class SettingsComponent : public juce::Component
{
public:
    SettingsComponent();

    void paint (juce::Graphics& g) override;
};
