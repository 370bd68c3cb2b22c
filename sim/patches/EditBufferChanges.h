#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class DeviceSettings;

// What a parameter-change message the editor sends does on the device: unit parameters, on/off
// and effects of the edit buffer's slots, its display window, name and patch-level settings,
// the chain edits, and the global settings.
class EditBufferChanges
{
public:
    // What the target addresses: the patch pseudo-unit, the name, or a slot (or 90-92, on/off).
    enum class Kind
    {
        Patch,
        Name,
        Slot
    };

    struct Change
    {
        Kind kind = Kind::Slot;
        uint8_t target = 0;
        uint8_t param = 0;
        uint32_t value = 0;
    };

    // Applies the change to the edit buffer (kept `length` bytes long) or the settings; false when
    // the buffer holds no block or the change addresses nothing the device has. Target 90 is
    // taken as a display slot here; a later generation's switches go through switchUnit.
    static bool apply (std::vector<uint8_t>& editBuffer, size_t length, const Change& change, DeviceSettings& settings);

    // A later generation's foot switch on target 90: the parameter is a position of the display
    // window (17: the marked unit, else the first of category 4); embedded devices count no
    // position for the marked unit. A press (1) toggles the unit there; a release (0) or a
    // double press (2) changes nothing. The slot and its new state when it changed.
    struct Switched
    {
        unsigned slot = 0;
        bool on = false;
    };
    static std::optional<Switched> switchUnit (std::vector<uint8_t>& editBuffer, size_t length, const Change& change,
                                               bool embedded);
};
