#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The Device settings panel (stand-in of its final size until its content is built).
class DeviceSettingsComponent : public juce::Component
{
public:
    DeviceSettingsComponent();

    void paint (juce::Graphics& g) override;
};
