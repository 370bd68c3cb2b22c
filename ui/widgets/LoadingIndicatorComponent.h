#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The busy spinner: a short grey arc that turns by 0.1 rad every 25 ms while it is visible.
class LoadingIndicatorComponent : public juce::Component, public juce::Timer
{
public:
    LoadingIndicatorComponent();

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;
    void timerCallback() override;

    float getAngle() const { return angle; }

private:
    float angle = 0.0f;
};
