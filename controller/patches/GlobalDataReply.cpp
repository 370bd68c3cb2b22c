/*
 * Decodes the global settings reply by walking its bytes in step with tables of setting types, and
 * stores each value through one switch that maps a type to a field. The tempo comes first, then
 * ten single bytes, then an extended part that is read whole or not at all. Because the field
 * choice and width live in the switch, the tables only have to give the message order.
 */
#include "controller/patches/GlobalDataReply.h"

#include <array>

namespace
{
// The extended part's setting types in message order; -1: a byte the controller skips, -2: the
// tuner flag.
constexpr std::array<int, GlobalDataReply::extendedLength> extendedTypes {
    20, 21, 22, 23, 24, 25, 30, 31, 40, 41, 50, 51, 52, 53, 54, 55, 56, 70,
    -1, -1, -1, -1, -2, 90, 91, 92, 93, 94, 95, 96, 97,
};
// These ten bytes follow the two tempo bytes, at positions 7 to 16, so the extended part starts at
// 17.
constexpr std::array<int, 10> baseTypes { 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 };
} // namespace

bool GlobalDataReply::storeSetting (DeviceData& s, int type, uint32_t value)
{
    // Both forms are derived once: 256 is on for an on/off field but 0 for a byte field.
    const bool on = value != 0;
    const auto byte = (uint8_t) (value & 0xFF);
    switch (type)
    {
        case 2: s.tempo = (uint16_t) value; return true;
        case 10: s.settingA = on; return true;
        case 11: s.settingB = on; return true;
        case 12: s.tuner.calibration = byte; return true;
        case 13: s.tuner.type = byte; return true;
        case 14: s.tuner.flat = byte; return true;
        case 15: s.autoSave = on; return true;
        case 16: s.tuner.outputSound = byte; return true;
        case 17: s.monitorBalance = byte; return true;
        case 18: s.recordingGain = byte; return true;
        case 19: s.loopback = byte != 0; return true;
        case 20: case 21: case 22: case 23: case 24: case 25: s.settings20to25[(size_t) (type - 20)] = byte; return true;
        case 30: s.setting30 = on; return true;
        case 31: s.setting31 = on; return true;
        case 40: s.setting40 = byte; return true;
        case 41: s.setting41 = byte; return true;
        case 50: s.setting50 = byte; return true;
        case 51: s.setting51 = on; return true;
        case 52: s.setting52 = on; return true;
        case 53: s.setting53 = on; return true;
        case 54: s.setting54 = byte; return true;
        case 55: s.setting55 = on; return true;
        case 56: s.setting56 = on; return true;
        case 70: s.setting70 = byte; return true;
        case 90: s.setting90 = byte; return true;
        case 91: s.setting91 = byte; return true;
        case 92: s.setting92 = on; return true;
        case 93: s.setting93 = byte; return true;
        // Types 94 and 97 keep the full 32 bits when stored directly; through read they only get a
        // single byte, 0 to 255.
        case 94: s.setting94 = (int32_t) value; return true;
        case 95: s.setting95 = byte; return true;
        case 96: s.setting96 = on; return true;
        case 97: s.setting97 = (int32_t) value; return true;
        default: return false;
    }
}

bool GlobalDataReply::read (const SysExMessage& reply, DeviceData& settings)
{
    uint32_t cursor = fieldsStart;
    // Read before anything is stored, so a throw here leaves the settings untouched.
    const uint16_t tempo = reply.readUint16L7 (cursor);
    storeSetting (settings, 2, tempo);

    // A one-byte field past the end of a short reply keeps its value.
    const auto size = (uint32_t) reply.bytes.size();
    for (auto type : baseTypes)
    {
        if (cursor < size)
            storeSetting (settings, type, reply.bytes[cursor]);
        // The cursor moves even past the end, keeping type and position paired: a 10-byte reply
        // stores types 10, 11 and 12 only.
        ++cursor;
    }

    // The extended part needs 48 bytes in all. With 47 its settings keep their values and only the
    // tuner flag is cleared.
    if (size < extendedStart + extendedLength)
    {
        settings.tuner.flag = false;
        return false;
    }
    cursor = extendedStart;
    for (auto type : extendedTypes)
    {
        // Skipped bytes are consumed too; otherwise each later type would take its neighbour's
        // value. The tuner flag is at byte 39 and type 90 at byte 40.
        const uint8_t value = reply.bytes[cursor++];
        if (type == -2)
            settings.tuner.flag = value != 0;
        else if (type >= 0)
            storeSetting (settings, type, value);
    }
    return true;
}
