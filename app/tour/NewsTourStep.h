#pragma once

#include "app/tour/TourStep.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The News page: on connect the web view went to the connected model's latest update; the
// fixture server was asked for that page, the screen shows its colour, and after a switch to
// another page and back the view shows it again.
class NewsTourStep : public TourStep
{
public:
    // serverLog: the fixture server's request lines ("GET /path"); none: that check is left out.
    NewsTourStep (MainWindow& window, SimulatedDevice& device, juce::File serverLog);

    juce::String getName() const override { return "news"; }
    NavBarComponent::Page getPage() const override { return NavBarComponent::newsPage; }
    std::vector<TourStage> makeStages() override;

    // The colour the fixture's update pages fill the view with.
    static juce::Colour updatePageColour() { return juce::Colour (0xdc, 0xb4, 0x28); }

private:
    juce::String findDefaultUrl();
    bool serverWasAsked() const;
    bool viewShowsThePage(); // notes where the view is
    static juce::Colour colourAt (juce::Rectangle<int> screenArea);

    const juce::File serverLog;
    juce::String defaultUrl;
    juce::Rectangle<int> viewArea;
};
