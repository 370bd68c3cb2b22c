#include "controller/files/DeviceFileName.h"

#include <algorithm>

std::array<uint8_t, DeviceFileName::fieldLength> DeviceFileName::field (const std::string& name)
{
    std::array<uint8_t, fieldLength> bytes {};
    std::copy_n (name.begin(), std::min (name.size(), fieldLength), bytes.begin());
    return bytes;
}

std::vector<uint8_t> DeviceFileName::openPayload (uint8_t mode, const std::string& nameOrDescriptor)
{
    // Sized once and filled in place: growing a one-byte vector by insert trips GCC 12's
    // array-bounds warning at -O3.
    const auto name = field (nameOrDescriptor);
    std::vector<uint8_t> payload (1 + name.size());
    payload[0] = mode;
    std::copy (name.begin(), name.end(), payload.begin() + 1);
    return payload;
}
