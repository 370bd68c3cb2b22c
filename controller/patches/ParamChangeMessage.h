#pragma once

#include "protocol/link/SysExMessage.h"

#include <cstdint>

// A parameter-change message (a knob turned on the device, or its echo of the editor's change):
// origin, target (a display slot or a pseudo-target), parameter number and a 32-bit value.
struct ParamChangeMessage
{
    static constexpr uint32_t originPosition = 5;

    uint8_t origin = 0;
    uint8_t target = 0;
    uint8_t param = 0;
    uint32_t value = 0;

    // Throws when the message is shorter than its fields.
    static ParamChangeMessage read (const SysExMessage& message);
};
