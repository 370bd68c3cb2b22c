#pragma once

#include "protocol/effects/VdlEffectList.h"

#include <cstdint>
#include <string>

// One device model of the server's effect-module list. Filled once by the parser and never
// changed afterwards; its effect records are shared with every other list that names them.
struct ServerModel
{
    uint32_t modelId = 0;
    std::string modelName;            // the emulating device finds its emulated model by this name
    std::string jpegImage;            // address of the model's picture
    bool editor = false;
    bool patch = false;
    std::string coloricon_url;        // base address of the model's per-effect companion files
    std::string coloricon_extension;  // their kind; "VIC" marks effects with a device IR file
    float ir_processload = 0.0f;
    VdlEffectList effects;
};
