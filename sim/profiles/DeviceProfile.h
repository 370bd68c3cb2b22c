#pragma once

#include "sim/SimulatedDevice.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One device model the simulated device can be: who it says it is and how its memory is laid
// out. The fixture server knows each of these models.
struct DeviceProfile
{
    std::string portName;
    std::array<uint8_t, 4> deviceId {};
    std::string firmware = "1.00";
    uint16_t patchCount = 10;
    uint16_t dataLength = 512;
    uint16_t perBank = 10;
    uint16_t perRow = 5;
    bool embedded = false;         // bit 1 of its patch-support generation
    uint32_t emulatedModel = 0;    // what "Emulation Model" reports (the emulating device only)
    std::vector<std::string> songs;  // an embedded device's song list
    uint16_t irSlotCount = 0;        // an embedded device's IR slots, the first few factory ones
    uint16_t factoryIrCount = 0;
    uint32_t effectGenerationBits = 0x2; // "Support VDL": generation 1 unless set
    bool bass = false;                   // the bass flag "FX Product Info" reports
    uint16_t emptyIrEvery = 0;           // above 0: every n-th user IR slot is empty
    bool showcaseEffects = false;        // holds the showcase effect list, not the demo one
    bool colourTuner = false;            // the tuner flag of its "FX Global Data" (extended part)

    // 0x6E001000, the device that emulates other models, in its embedded or ordinary form.
    static DeviceProfile emulating (bool embedded);
    // 0x6E001900: embedded, with IR slots and a song list.
    static DeviceProfile embeddedWithIr();
    // 0x6E001200: neither.
    static DeviceProfile ordinary();
    // 0x6E001500: the effect page's showcase, whose model lists thirty effects.
    static DeviceProfile showcase();

    SimulatedDevice::Config config (SimulatedDevice::Config base = {}) const;
    // Sets up a device built from config(): the capability records, the emulation, the patch
    // memory (the blocks given, padded to the data length), the song list and the IR slots.
    void apply (SimulatedDevice& device, const std::vector<std::vector<uint8_t>>& blocks) const;
    // The effect list's IR entries ("FX Param Info"), one per IR slot in slot order.
    void addIrEffects (SimulatedDevice& device) const;

    // On a device with IR slots the last patch uses two of them, a factory and a user one, and
    // the device's usage bits mark both.
    static constexpr unsigned dualIrSlots[2] { 3, 53 };
    static constexpr uint32_t firstIrEffectId = 0x1B000010;
    // The blocks as the device holds them: on such a device the last is that patch.
    std::vector<std::vector<uint8_t>> withStandIns (std::vector<std::vector<uint8_t>> blocks) const;
};
