#pragma once

#include "protocol/effects/CapabilityInfo.h"
#include "protocol/link/SysExMessage.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Reads the device's two capability replies (effect support and patch support) into a record.
// A reply too short for its generation bits and feature mask throws std::runtime_error and leaves
// the record as it was; the optional tail (version bytes, level) is read only when present.
class CapabilityReply
{
public:
    static constexpr uint32_t fieldsStart = 4;
    static constexpr size_t versionStreamBytes = 74;
    // Header, generation bits, mask, version stream and the level byte.
    static constexpr size_t fullEffectReplyLength = 94;

    static void readEffectSupport (const SysExMessage& reply, CapabilityInfo& record);
    static void readPatchSupport (const SysExMessage& reply, CapabilityInfo& record);

    // The 64 version bytes from their 7-bit stream: bit 0 of byte 0 first, 7 bits per message
    // byte, each message byte's bit 0 first.
    static std::array<uint8_t, 64> decodeVersionStream (const uint8_t* stream, size_t count);
};
