#pragma once

#include "controller/core/DeviceData.h"
#include "protocol/link/SysExMessage.h"

#include <cstdint>

// The device's global settings ("FX Global Data"), and the one place that knows which field of
// the settings record each setting type is and how wide it is.
class GlobalDataReply
{
public:
    static constexpr uint32_t fieldsStart = 5;
    static constexpr uint32_t extendedStart = 17;
    static constexpr uint32_t extendedLength = 31;

    // Stores a value under its setting type: an on/off field takes value != 0, a byte field the
    // low byte, a wider field the value. False (nothing stored) for a type without a field.
    static bool storeSetting (DeviceData& settings, int type, uint32_t value);

    // Reads the base part and, when all of it is there, the extended part; returns whether the
    // extended part was read. A reply without its tempo throws and changes nothing.
    static bool read (const SysExMessage& reply, DeviceData& settings);
};
