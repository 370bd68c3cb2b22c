#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class SimulatedDevice;

// What the simulated device says about itself beyond its identity: its version texts, its two
// capability records and its emulation. Answers "Support VDL", "Support Patch", "Version
// Request", "Emulation Model" and "Emulation Model Sub Check".
class DeviceRecord
{
public:
    struct Capability
    {
        uint32_t generationBits = 0;
        uint64_t featureMask = 0;
        std::array<uint8_t, 64> versions {};
        uint8_t level = 0;
    };

    struct Values
    {
        std::string systemVersion = "1.00";
        std::string presetVersion = "1.00";
        std::string panelVersion = "1.00";
        Capability effectSupport { 0x2, 0x3, {}, 1 };
        Capability patchSupport { 0x1, 0x1, {}, 9 };
        uint32_t emulatedModel = 0x6E001200;
        uint8_t emulationCheck = 0; // 1: the emulation is not in order
        // The effect-support reply is cut to this many bytes (0: whole) or padded with extra
        // bytes before its level byte.
        size_t effectReplyLength = 0;
        size_t effectReplyExtra = 0;
    };

    explicit DeviceRecord (SimulatedDevice& device);

    Values get() const;
    void set (const Values& values);

    // The replies as the device sends them.
    std::vector<uint8_t> effectSupportBody() const;
    std::vector<uint8_t> patchSupportBody() const;

private:
    void registerHandlers (SimulatedDevice& device);

    mutable std::mutex lock;
    Values values;
};
