#pragma once

#include "app/tour/TourStep.h"

#include <cstdint>
#include <vector>

// The Patch page: a compatible Patch Pool patch dragged onto a device row; the device's slot
// then holds the patch file's block byte for byte.
class PatchTourStep : public TourStep
{
public:
    using TourStep::TourStep;

    juce::String getName() const override { return "patch"; }
    NavBarComponent::Page getPage() const override { return NavBarComponent::patchPage; }
    std::vector<TourStage> makeStages() override;

private:
    juce::String choosePoolPatch();
    juce::String chooseSlot();
    juce::String dropOnSlot();
    bool slotHoldsThePatch() const;

    std::vector<uint8_t> block; // the pool file's bytes
    juce::String patchName;
    int slot = -1;
};
