/*
 * Builds the device models as plain values and then imposes one on a simulated device. config puts
 * the identity into the configuration a device is constructed from; apply then works on the
 * finished device, reading each record, changing the fields the profile governs and setting it
 * back. addIrEffects is a separate step that apply does not take. IR slot indices tie together the
 * usage marks, the last patch's effect ids and the order of the effect entries.
 */
#include "sim/profiles/DeviceProfile.h"

#include "sim/patches/DemoPatchBlocks.h"

#include <algorithm>

namespace
{
// The listed settings make 18 entries and the spare ones bring that to 22, so the flag sits at
// zero-based index 22.
constexpr size_t tunerFlagIndex = 22; // after settings 20-25, 30, 31, 40, 41, 50-56, 70 and four spare
}

DeviceProfile DeviceProfile::emulating (bool embedded)
{
    DeviceProfile p;
    p.portName = "TRX-5";
    p.deviceId = { 0x6E, 0x00, 0x10, 0x00 };
    p.firmware = "2.10";
    p.embedded = embedded;
    p.emulatedModel = 0x6E001900;
    p.effectGenerationBits = 0x6; // as the model it emulates
    if (embedded)
    {
        p.songs = { "Intro", "Verse", "Chorus" };
        p.irSlotCount = 8;
        p.factoryIrCount = 2;
    }
    return p;
}

DeviceProfile DeviceProfile::embeddedWithIr()
{
    DeviceProfile p;
    p.portName = "Strumwell Device";
    p.deviceId = { 0x6E, 0x00, 0x19, 0x00 };
    p.firmware = "1.60";
    p.patchCount = 20;
    p.embedded = true;
    p.songs = { "Opener", "Ballad", "Closer", "Encore" };
    p.irSlotCount = 100;
    p.factoryIrCount = 50;
    p.emptyIrEvery = 3;
    p.effectGenerationBits = 0x6; // generation 2: the device keeps impulse responses
    p.colourTuner = true;
    return p;
}

DeviceProfile DeviceProfile::ordinary()
{
    DeviceProfile p;
    p.portName = "Simulated Device";
    p.deviceId = { 0x6E, 0x00, 0x12, 0x00 };
    p.firmware = "1.00";
    p.patchCount = 5;
    p.dataLength = 256;
    return p;
}

SimulatedDevice::Config DeviceProfile::config (SimulatedDevice::Config base) const
{
    base.portName = portName;
    base.deviceId = deviceId;
    base.firmware = firmware;
    return base;
}

void DeviceProfile::apply (SimulatedDevice& device, const std::vector<std::vector<uint8_t>>& blocks) const
{
    auto values = device.getRecord().get();
    values.systemVersion = firmware;
    values.patchSupport.generationBits = embedded ? 0x3u : 0x1u;
    values.emulatedModel = emulatedModel;
    values.effectSupport.generationBits = effectGenerationBits;
    if (showcaseEffects)
        values.effectSupport.versions.fill (1); // runs its model's modules but the later generation's
    device.getRecord().set (values);
    auto product = device.getPatches().effects.getProduct();
    product.bass = bass ? 1 : 0;
    device.getPatches().effects.setProduct (product);
    if (colourTuner)
    {
        auto settings = device.getPatches().settings.get();
        settings.extended = true;
        settings.extension[tunerFlagIndex] = 1;
        device.getPatches().settings.set (settings);
    }

    DevicePatchMemory::Layout layout;
    layout.count = patchCount;
    layout.dataLength = dataLength;
    layout.perBank = perBank;
    layout.perRow = perRow;
    device.getPatches().memory.load (layout, withStandIns (blocks));

    device.getSongList().setSongs (songs, 8);
    std::vector<DeviceIrSlots::Slot> slots;
    for (uint16_t i = 0; i < irSlotCount; ++i)
    {
        // With 50 factory slots and every third user slot empty, indices 52, 55, 58 and so on are
        // empty, but 53, which the dual-IR patch needs, is not. Names count from 1, so index 53 is
        // "User 54".
        if (emptyIrEvery > 0 && i >= factoryIrCount && (i - factoryIrCount) % emptyIrEvery == emptyIrEvery - 1)
            slots.push_back ({ "", false });
        else if (emptyIrEvery > 0)
            slots.push_back ({ (i < factoryIrCount ? "Cab " : "User ") + std::to_string (i + 1), i % 7 == 2 });
        else
            slots.push_back ({ "IR " + std::to_string (i + 1), i < factoryIrCount || i % 2 == 0 });
    }
    // On the 100-slot model the loop leaves slots 3 and 53 unused (remainders 3 and 4 of 7), so
    // they are marked here. The count test keeps index 53 inside the vector.
    if (! blocks.empty() && irSlotCount > dualIrSlots[1])
        for (const auto slot : dualIrSlots)
            slots[slot].used = true;
    device.getIrSlots().setSlots (slots, factoryIrCount);
}

std::vector<std::vector<uint8_t>> DeviceProfile::withStandIns (std::vector<std::vector<uint8_t>> blocks) const
{
    // The same conditions as for the usage marks in apply, so patch and marks appear together;
    // back() also needs a non-empty list. The last block is replaced, not followed by another, and
    // its ids come to 0x1B000013 and 0x1B000045.
    if (blocks.empty() || irSlotCount <= dualIrSlots[1])
        return blocks;
    blocks.back() = DemoPatchBlocks::block ("Dual Cab", { firstIrEffectId + dualIrSlots[0], firstIrEffectId + dualIrSlots[1] });
    return blocks;
}

void DeviceProfile::addIrEffects (SimulatedDevice& device) const
{
    auto effects = device.getPatches().effects.getEffects();
    for (uint16_t i = 0; i < irSlotCount; ++i)
    {
        DeviceEffectList::Effect effect;
        auto number = std::to_string (i + 1);
        // Pads to three digits: 7 becomes IR_007 and 100 becomes IR_100. The min keeps the
        // unsigned subtraction from wrapping on longer numbers.
        effect.fileName = "IR_" + std::string (3 - std::min<size_t> (3, number.size()), '0') + number;
        effects.push_back (effect);
    }
    device.getPatches().effects.setEffects (effects);
}

DeviceProfile DeviceProfile::showcase()
{
    DeviceProfile p;
    p.portName = "Simulated Device";
    p.deviceId = { 0x6E, 0x00, 0x15, 0x00 };
    p.firmware = "1.00";
    p.patchCount = 5;
    p.dataLength = 256;
    p.showcaseEffects = true;
    return p;
}
