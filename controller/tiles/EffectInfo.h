#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One knob of a pedal tile.
struct EffectInfoParam
{
    std::string name; // "Dummy": the effect has no parameter for this knob (the tile hides it)
    std::string valueText;
    int displayValue = 0;
    std::array<uint8_t, 4> displayFlags {};
    std::array<uint8_t, 16> deviceParam {}; // the effect's own description of the parameter
    int value = 0;
    uint8_t paramIndex = 0;
    bool isTempo = false;
};

// Everything a pedal tile shows about one slot of a patch. Callers keep one per tile and have
// it refilled; a refusal leaves it as it was.
struct EffectInfo
{
    std::string name;
    std::string versionText;
    bool active = false;
    bool secondOn = false;
    bool secondOff = false;
    bool valid = false;
    int flags = 0;
    uint32_t effectId = 0;
    uint32_t category = 0;
    uint32_t unitIndex = 0;
    uint32_t slot = 0;
    int looperState = 0;
    std::vector<EffectInfoParam> params;
};
