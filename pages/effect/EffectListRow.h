#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>

// One row of the device's effect list, copied from the effect when the list is rebuilt; the
// list never writes back into the effect.
struct EffectListRow
{
    int32_t category = 0; // the id's top byte
    std::string categoryName;
    std::string name;
    std::string description;
    float load = 0.0f;
    int32_t usage = 0;
    bool favorite = false;
    int32_t availability = 0; // 1: deleted from the device
    int32_t effectId = 0;
    juce::Colour colour;
    juce::Image icon;
};
