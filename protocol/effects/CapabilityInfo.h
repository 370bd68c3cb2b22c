#pragma once

#include <array>
#include <cstdint>

// What an effect module or a patch needs, or what the device offers. Zero when new.
struct CapabilityInfo
{
    uint64_t featureMask = 0;             // bit i: the record concerns feature i
    std::array<uint8_t, 64> versions {};  // byte i: the version of feature i
    uint32_t generationBits = 0;          // the generation is the index of the highest set bit
    uint8_t level = 0;
};
