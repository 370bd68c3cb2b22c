#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class DeviceSettings;

// What a parameter-change message the editor sends does on the device: unit parameters, on/off
// and effects of the edit buffer's slots, its display window, name and patch-level settings,
// the chain edits, and the global settings.
class EditBufferChanges
{
public:
    struct Change
    {
        uint8_t target = 0;
        uint8_t param = 0;
        uint32_t value = 0;
    };

    // Applies the change to the edit buffer (kept `length` bytes long) or the settings; false when
    // the buffer holds no block or the change addresses nothing the device has.
    static bool apply (std::vector<uint8_t>& editBuffer, size_t length, const Change& change, bool embedded,
                       DeviceSettings& settings);
};
