#pragma once

#include "pages/editor/tuner/TunerComponent.h"

// The monochrome tuner: a segment display of the device's coarse position (0..14, 7 in tune).
class BWTunerComponent : public TunerComponent
{
public:
    using TunerComponent::TunerComponent;
    void paint (juce::Graphics& g) override;
};
