/*
 * Builds the zero-padded name field and the payload of an open, which is 14 bytes whatever the
 * name's length.
 */
#include "controller/files/DeviceFileName.h"

#include <algorithm>

std::array<uint8_t, DeviceFileName::fieldLength> DeviceFileName::field (const std::string& name)
{
    std::array<uint8_t, fieldLength> bytes {};
    // The array starts zeroed, so copying 3 characters leaves 10 zero bytes behind them.
    std::copy_n (name.begin(), std::min (name.size(), fieldLength), bytes.begin());
    return bytes;
}

std::vector<uint8_t> DeviceFileName::openPayload (uint8_t mode, const std::string& nameOrDescriptor)
{
    const auto name = field (nameOrDescriptor);
    std::vector<uint8_t> payload { mode };
    for (auto b : name) // not insert: GCC 12's -O3 array-bounds check misreads it
        payload.push_back (b);
    return payload;
}
