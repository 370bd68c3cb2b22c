#pragma once

#include "pages/editor/tuner/TunerComponent.h"

#include <array>

// The colour tuner: nine boxes lit by the fine deviation (-50..+50), arrows toward the pitch.
class ColorTunerComponent : public TunerComponent
{
public:
    using TunerComponent::TunerComponent;
    void paint (juce::Graphics& g) override;

    // The opacity of box k for a deviation d; 0 for a d that is not a number.
    static float boxOpacity (int box, float deviation);
    // The table index of a deviation: rounded half away from zero, plus 50, within 0..100.
    static int tableIndex (float deviation);
    static juce::Colour boxColour (int box, float deviation);
};
