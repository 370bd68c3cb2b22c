#pragma once

#include "app/tour/TourStep.h"

// The IR page: an IR Pool entry dropped on a user row; the device's slot then carries its
// name (as the device takes names) and the list shows it.
class IrTourStep : public TourStep
{
public:
    using TourStep::TourStep;

    juce::String getName() const override { return "ir"; }
    NavBarComponent::Page getPage() const override { return NavBarComponent::irPage; }
    std::vector<TourStage> makeStages() override;

private:
    juce::String choosePoolEntry();
    juce::String chooseUserRow();
    juce::String dropOnRow();
    juce::String slotName() const;

    juce::String poolName;
    std::string expectedName;
    int row = -1;
};
