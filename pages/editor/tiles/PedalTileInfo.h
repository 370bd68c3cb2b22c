#pragma once

#include "controller/tiles/EffectInfo.h"
#include "protocol/effects/VdlEffect.h"

#include <cstdint>
#include <string>
#include <vector>

// One knob of a pedal tile as the tile draws it.
struct PedalParamDisplay
{
    std::string name;
    std::string valueText;
    int noteCode = 0; // 0: none
    int multiplier = 0;
    bool textOnly = false;
    bool nameInverted = false;
    bool pMark = false;
    uint16_t max = 0;
    uint16_t altMax = 0;
    uint64_t displayFlags = 0; // bit 3: the bar uses altMax; bits 15-18: never a fader
    int value = 0;
    uint8_t paramIndex = 0;
    bool isTempo = false;
};

// What a pedal tile shows about its slot, in the tile's own terms.
struct PedalTileInfo
{
    std::string name;
    std::string typeName;
    bool isOn = false;
    bool secondState = false;
    bool secondStateClear = false;
    bool valid = false;
    int flags = 0;
    uint32_t effectId = 0;
    uint32_t category = 0;
    int looperState = 0;
    std::vector<PedalParamDisplay> params;
};

// The controller's record read into the tile's fields. `paramInfo` is the effect module's
// parameter descriptions (inverted name, "P" mark), looked up by each knob's parameter index.
PedalTileInfo pedalTileInfoOf (const EffectInfo& info, const std::vector<VdlParamInfo>& paramInfo);

// The knob record's numbers: the first and second 14-bit numbers and the flag word.
uint16_t deviceParamMax (const std::array<uint8_t, 16>& record);
uint16_t deviceParamAltMax (const std::array<uint8_t, 16>& record);
uint64_t deviceParamFlags (const std::array<uint8_t, 16>& record);
