#pragma once

#include "app/tour/TourStep.h"

#include <memory>
#include <vector>

// The tour's steps in the order it visits the pages, without the pages skip names.
namespace TourPlan
{
// Before the device is plugged: it runs the level-2 modules of its model, so the Effect Pool has
// an effect it lacks and can load.
void prepareDevice (SimulatedDevice& device);

std::vector<std::unique_ptr<TourStep>> steps (MainWindow& window, SimulatedDevice& device, const juce::StringArray& skip,
                                              const juce::File& serverLog);
}
