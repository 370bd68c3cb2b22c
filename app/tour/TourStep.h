#pragma once

#include "app/tour/TourStage.h"
#include "pages/NavBarComponent.h"

#include <vector>

class MainWindow;
class SimulatedDevice;

// What the tour does on one page: the page it visits through the navigation bar, then its
// checks in order. The stages' lambdas share the step's members, so a step outlives its run.
class TourStep
{
public:
    TourStep (MainWindow& w, SimulatedDevice& d) : window (w), device (d) {}
    virtual ~TourStep() = default;

    // The page's --page name: the picture's name and what --tour-skip names.
    virtual juce::String getName() const = 0;
    virtual NavBarComponent::Page getPage() const = 0;
    virtual std::vector<TourStage> makeStages() = 0;

protected:
    MainWindow& window;
    SimulatedDevice& device;
};
