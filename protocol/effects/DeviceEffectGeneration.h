#pragma once

// The effect generation of the connected device (the highest set bit of its effect-support
// generation bits): the controller sets it when it learns the device's capabilities, and effect
// pictures read it. 0 until set, so pictures are the modules' own BMPs when no device is known.
class DeviceEffectGeneration
{
public:
    static int get();
    static void set (int generation);
};
