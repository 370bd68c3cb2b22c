/*
 * Readies the simulated device's record for the tour and builds the list of steps that TourRunner
 * works through. prepareDevice() has to run before the device connects, and steps() fixes the
 * order of the pages.
 */
#include "app/tour/TourPlan.h"

#include "app/tour/EditorTourStep.h"
#include "app/tour/EffectTourStep.h"
#include "app/tour/IrTourStep.h"
#include "app/tour/NewsTourStep.h"
#include "app/tour/PatchTourStep.h"

#include "controller/core/SW.h"
#include "sim/DeviceRecord.h"
#include "sim/SimulatedDevice.h"

#include <algorithm>
#include <iostream>

namespace TourPlan
{
void prepareDevice (SimulatedDevice& device)
{
    // Changes are made to a copy and take effect with set(). The values are only ever raised: a
    // level of 1 becomes 2, while 3 stays 3.
    auto values = device.getRecord().get();
    values.effectSupport.level = std::max<uint8_t> (values.effectSupport.level, 2);
    for (auto& version : values.effectSupport.versions)
        version = std::max<uint8_t> (version, 1);
    device.getRecord().set (values);
}

std::vector<std::unique_ptr<TourStep>> steps (MainWindow& window, SimulatedDevice& device, const juce::StringArray& skip,
                                              const juce::File& serverLog)
{
    std::vector<std::unique_ptr<TourStep>> all;
    all.push_back (std::make_unique<EffectTourStep> (window, device));
    all.push_back (std::make_unique<PatchTourStep> (window, device));
    all.push_back (std::make_unique<EditorTourStep> (window, device));
    all.push_back (std::make_unique<IrTourStep> (window, device));
    all.push_back (std::make_unique<NewsTourStep> (window, device, serverLog));
    std::vector<std::unique_ptr<TourStep>> kept;
    for (auto& step : all)
    {
        // The match is case-sensitive, and a skip name that fits no step has no effect. Skipped
        // steps are destroyed with the local vector when the function returns.
        if (skip.contains (step->getName()))
            std::cout << "tour: " << step->getName() << ": skipped" << std::endl;
        else
            kept.push_back (std::move (step));
    }
    return kept;
}
} // namespace TourPlan
