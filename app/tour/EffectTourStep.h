#pragma once

#include "app/tour/TourStep.h"

#include <cstdint>

// The Effect page: an effect the device lacks, chosen in the Effect Pool and dropped on the
// device's list, lands in the device's list file as installed and shows in the list.
class EffectTourStep : public TourStep
{
public:
    using TourStep::TourStep;

    juce::String getName() const override { return "effect"; }
    NavBarComponent::Page getPage() const override { return NavBarComponent::effectPage; }
    std::vector<TourStage> makeStages() override;

private:
    juce::String chooseNewEffect();
    bool deviceListHolds() const;

    uint32_t effectId = 0;
    juce::String effectName;
};
