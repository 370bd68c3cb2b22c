#pragma once

#include "protocol/link/SysExMessage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The texts the device's display shows for the units of its edit buffer ("FX Display Param"):
// 14-byte records of slot, parameter, flags and a 10-byte text.
class DisplayParamReply
{
public:
    static constexpr uint32_t fieldsStart = 5;
    static constexpr uint32_t recordLength = 14;
    static constexpr uint32_t textLength = 10;

    struct Record
    {
        uint8_t slot = 0;
        uint8_t param = 0;
        uint8_t flags = 0;
        std::array<uint8_t, textLength> textBytes {};
        std::string text; // up to the first 0 byte
    };

    // A code and a number that a value text starting with a byte 0x16..0x1A stands for.
    struct TextCode
    {
        int32_t code = 0;
        uint8_t number = 0;
    };

    // Whole records only; a trailing part shorter than a record is left.
    static std::vector<Record> read (const SysExMessage& reply);
    static TextCode textCodeOf (const std::array<uint8_t, textLength>& text);
    // The looper state a looper unit's text stands for; any other text keeps `current`.
    static int32_t looperStateOf (const std::string& text, int32_t current);
    // The leading decimal digits of an on/off text (after an optional sign); 0 without any.
    static int onOffValueOf (const std::string& text);
};
