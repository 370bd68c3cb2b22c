#pragma once

#include "protocol/link/SysExMessage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One effect message of "FX Param Info": what the device says about one installed effect module.
struct ParamInfoReply
{
    static constexpr uint32_t fieldsStart = 5;
    static constexpr uint32_t nameLength = 14;
    static constexpr uint32_t paramRecordLength = 11;

    std::string fileName;
    std::array<uint8_t, 16> deviceRecord {};
    uint8_t deviceByte = 0;
    // Three 14-bit numbers and the flag word, as VdlEffect::deviceParams holds them. The
    // message's first record is not one of them.
    std::vector<std::array<uint8_t, 16>> params;

    // Packs one parameter record into the element form of VdlEffect::deviceParams.
    static std::array<uint8_t, 16> paramElement (uint16_t a, uint16_t b, uint16_t c, uint64_t flags);

    // Throws when the message is shorter than its fixed fields.
    static ParamInfoReply read (const SysExMessage& message);
};
