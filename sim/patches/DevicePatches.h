#pragma once

#include "sim/patches/DeviceDisplay.h"
#include "sim/patches/DeviceEffectList.h"
#include "sim/patches/DevicePatchMemory.h"
#include "sim/patches/DeviceSettings.h"
#include "sim/patches/StepFaults.h"

class SimulatedDevice;

// The simulated device's patch side: its patch memory and edit buffer, its effect list and
// product figures, its global settings and its display texts, with one set of fault switches.
class DevicePatches
{
public:
    explicit DevicePatches (SimulatedDevice& device)
        : memory (device, faults), effects (device, faults), settings (device, faults), display (device, faults)
    {
    }

    StepFaults faults; // first: the others keep a reference
    DevicePatchMemory memory;
    DeviceEffectList effects;
    DeviceSettings settings;
    DeviceDisplay display;
};
