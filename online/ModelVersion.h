#pragma once

#include <cstdint>
#include <string>

// The current firmware of one device model. The list of these is also the list of supported devices.
struct ModelVersion
{
    uint32_t modelId = 0;
    std::string modelVersion;
    bool update = false; // true: a device with older firmware must be updated
};
