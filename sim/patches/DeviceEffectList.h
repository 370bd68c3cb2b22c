#pragma once

#include "sim/patches/StepFaults.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class SimulatedDevice;

// The effect modules installed on the simulated device, in the device's order (IR entries in
// slot order), and its product figures. Answers "FX Product Info" and "FX Param Info" (a status,
// then one effect message per "next" request, then the end message).
class DeviceEffectList
{
public:
    struct Param
    {
        uint16_t a = 0, b = 0, c = 0; // 14-bit each
        uint32_t flags = 0;
    };

    struct Effect
    {
        std::string fileName; // at most 14 characters
        std::array<uint8_t, 16> record {};
        uint8_t byte = 0;
        std::vector<Param> params;
    };

    struct Product
    {
        uint16_t capacity = 1000;
        uint8_t unused = 0;
        uint8_t windowWidth = 5;
        uint8_t bass = 0;
    };

    DeviceEffectList (SimulatedDevice& device, StepFaults& faults);

    void setEffects (std::vector<Effect> effects);
    std::vector<Effect> getEffects() const;
    void setProduct (const Product& product);
    Product getProduct() const;

    // The effect message of one effect as the device sends it: its parameters behind a first
    // record that describes none of them.
    static juce::MidiMessage effectMessage (const Effect& effect);

private:
    void registerHandlers (SimulatedDevice& device);

    StepFaults& faults;
    mutable std::mutex lock;
    std::vector<Effect> effects;
    size_t next = 0; // the effect the next "next" request gets
    Product product;
};
