#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What a page shows until its own content is built: the device status panel while the device is
// not Connected (unless the page works without a device), else the page's name.
class StandInPage : public juce::Component
{
public:
    StandInPage (const juce::String& pageName, bool needsDevice);

    void paint (juce::Graphics& g) override;

private:
    const bool needsDevice;
};
