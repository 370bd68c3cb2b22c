#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Device file names travel in a 13-byte field, padded with zero bytes; a longer name is cut to
// its first 13 bytes, with no terminating zero.
class DeviceFileName
{
public:
    static constexpr size_t fieldLength = 13;
    static constexpr uint8_t readMode = 2;
    static constexpr uint8_t writeMode = 1;

    static std::array<uint8_t, fieldLength> field (const std::string& name);
    // The payload of an open: the mode byte, then the name (write) or the descriptor (read).
    static std::vector<uint8_t> openPayload (uint8_t mode, const std::string& nameOrDescriptor);
};
