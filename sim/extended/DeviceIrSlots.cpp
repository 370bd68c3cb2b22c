/*
 * Keeps the IR slot table and turns it into the list message in a short and an advanced form. Both
 * request handlers, sendList and DeviceIrLoad get their bytes from replyBody, so asked and unasked
 * lists agree. The mutex guards the table and reply settings; replyBody takes it itself, so
 * callers must not hold it.
 */
#include "sim/extended/DeviceIrSlots.h"

#include "sim/DeviceCodec.h"
#include "sim/SimulatedDevice.h"

#include "protocol/support/Constants.h"

DeviceIrSlots::DeviceIrSlots (SimulatedDevice& d) : device (d)
{
    device.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x1A }), [this] (const SimulatedDevice::Request&) {
        return SimulatedDevice::Replies { SimulatedDevice::sysEx (replyBody (false)) };
    });
    device.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x42 }), [this] (const SimulatedDevice::Request&) {
        return SimulatedDevice::Replies { SimulatedDevice::sysEx (replyBody (true)) };
    });
}

void DeviceIrSlots::setSlots (std::vector<Slot> newSlots, uint16_t factory, bool irFlag)
{
    // Slots, factory count and flag change under one lock, so no reply mixes old and new values.
    std::lock_guard<std::mutex> guard (lock);
    slots = std::move (newSlots);
    factoryCount = factory;
    flag = irFlag;
}

void DeviceIrSlots::renameSlot (unsigned slot, const std::string& name)
{
    std::lock_guard<std::mutex> guard (lock);
    if (slot >= slots.size())
        return;
    slots[slot].name = name;
    slots[slot].used = true;
}

std::vector<DeviceIrSlots::Slot> DeviceIrSlots::getSlots() const
{
    std::lock_guard<std::mutex> guard (lock);
    return slots;
}

void DeviceIrSlots::setReplyLength (size_t bytes)
{
    std::lock_guard<std::mutex> guard (lock);
    replyLength = bytes;
}

std::vector<uint8_t> DeviceIrSlots::replyBody (bool advanced) const
{
    std::lock_guard<std::mutex> guard (lock);
    // At 32 slots per word, the forms have mask bits for 224 and 512 slots.
    const size_t words = advanced ? 16 : 7;
    std::vector<uint8_t> body { manufacturerId, 0x00, 0x6E, 0x64, (uint8_t) (advanced ? 0x43 : 0x1B),
                                (uint8_t) (flag ? 1 : 0) };
    for (auto b : DeviceCodec::toGroups (slots.size(), 2))
        body.push_back (b);
    for (auto b : DeviceCodec::toGroups (factoryCount, 2))
        body.push_back (b);

    std::vector<uint32_t> masks (words, 0);
    // Slot 37 sets bit 5 of word 1. Slots past the last word get no bit, though they still count
    // in the total and their names are sent.
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].used && i / 32 < words)
            masks[i / 32] |= 1u << (i % 32);
    for (auto mask : masks)
        for (auto b : DeviceCodec::toGroups (mask, 5))
            body.push_back (b);

    // Unused slots send a name as well, so the name of slot n starts 9 * n bytes into this part.
    for (const auto& slot : slots)
        for (size_t i = 0; i < 9; ++i)
            body.push_back (i < slot.name.size() ? (uint8_t) (slot.name[i] & 0x7F) : (uint8_t) 0);
    // Cuts the body before it is wrapped as SysEx, which gives a well-framed message with a short
    // list. A length at or above the full size has no effect.
    if (replyLength > 0 && replyLength < body.size())
        body.resize (replyLength);
    return body;
}

void DeviceIrSlots::sendList (bool advanced)
{
    // The lock is already free here, since replyBody returns before the device is called.
    device.sendUnsolicited (SimulatedDevice::sysEx (replyBody (advanced)));
}
