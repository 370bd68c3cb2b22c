/*
 * Plays a change of the emulated model by swapping the whole patch memory. The file system
 * supplies the target model, the device record holds the current one, and a map keyed by model id
 * keeps the memory of each model that was left or prepared. A request to change runs through
 * reading the file, saving, loading and updating the record, and its result goes out as a delayed
 * status. The mutex guards the map, the switches and the list of changes.
 */
#include "sim/maintenance/DeviceModelChange.h"

#include "sim/SimulatedDevice.h"
#include "sim/extended/DeviceEmulation.h"
#include "sim/files/DeviceFileSystem.h"


DeviceModelChange::DeviceModelChange (SimulatedDevice& d) : device (d)
{
    device.setHandler (SimulatedDevice::makerKey ({ 0x58, 0x04 }), [this] (const SimulatedDevice::Request&) {
        std::lock_guard<std::mutex> guard (lock);
        return Replies { SimulatedDevice::statusReply (subReadyStatus) };
    });
    device.setHandler (SimulatedDevice::makerKey ({ 0x58, 0x03 }), [this] (const SimulatedDevice::Request&) { return modelSent(); });
}

void DeviceModelChange::setModelMemory (uint32_t modelId, Memory memory)
{
    std::lock_guard<std::mutex> guard (lock);
    memories[modelId] = std::move (memory);
}

std::optional<DeviceModelChange::Memory> DeviceModelChange::getModelMemory (uint32_t modelId) const
{
    std::lock_guard<std::mutex> guard (lock);
    const auto it = memories.find (modelId);
    if (it == memories.end())
        return std::nullopt;
    return it->second;
}

void DeviceModelChange::setSubReadyStatus (uint8_t status)
{
    std::lock_guard<std::mutex> guard (lock);
    subReadyStatus = status;
}

void DeviceModelChange::setCompletion (const CompletionSwitch& value)
{
    std::lock_guard<std::mutex> guard (lock);
    completion = value;
}

std::vector<uint32_t> DeviceModelChange::changes() const
{
    std::lock_guard<std::mutex> guard (lock);
    return done;
}

DeviceModelChange::Replies DeviceModelChange::modelSent()
{
    CompletionSwitch ending;
    {
        std::lock_guard<std::mutex> guard (lock);
        ending = completion;
    }
    const auto file = device.getFileSystem().store().read ("MODEL.VSP");
    // An absent file and a file without a usable model id both end up as no target, and then
    // memory and record stay untouched.
    const auto target = file.has_value() ? DeviceEmulation::modelIdOf (*file) : std::nullopt;
    if (target.has_value())
    {
        auto& memory = device.getPatches().memory;
        auto values = device.getRecord().get();
        // The slots are copied out before the load below overwrites them; the layout is saved with
        // them because models may differ in it.
        const auto layout = memory.getLayout();
        Memory leaving { layout, {} };
        for (unsigned slot = 0; slot < layout.count; ++slot)
            leaving.blocks.push_back (memory.getSlot (slot));

        // Used as it stands when the map has no entry for the target: same layout, no blocks.
        Memory arriving { layout, {} };
        {
            std::lock_guard<std::mutex> guard (lock);
            // Saving comes before the lookup, so a change to the model already active finds the
            // patches just saved and loads them back rather than an older copy.
            memories[values.emulatedModel] = std::move (leaving);
            if (const auto it = memories.find (*target); it != memories.end())
                arriving = it->second;
            done.push_back (*target);
        }
        memory.load (arriving.layout, arriving.blocks);
        values.emulatedModel = *target;
        // The record is read, changed in one field and written back whole, so its other values
        // survive.
        device.getRecord().set (values);
    }
    else
        ending.mode = ending.mode == CompletionSwitch::Mode::Never ? ending.mode : CompletionSwitch::Mode::Bad;

    // A failed change has turned any mode but Never into Bad. A Late switch therefore reports its
    // failure after delayMs, by default 20 ms with status 0x0B, not after lateDelayMs.
    if (ending.sends())
        device.sendUnsolicited (SimulatedDevice::statusReply (ending.status()), ending.delay());
    return {};
}
