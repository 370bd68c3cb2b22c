/*
 * Holds the global settings and answers the request for them with one message, unless a GlobalData
 * fault asks for silence or a status. Values change as a whole through set or singly through
 * store, and a mutex guards them against use from several threads.
 */
#include "sim/patches/DeviceSettings.h"

#include "sim/DeviceCodec.h"
#include "sim/SimulatedDevice.h"

#include "protocol/support/Constants.h"

DeviceSettings::DeviceSettings (SimulatedDevice& device, StepFaults& f) : faults (f)
{
    using Replies = SimulatedDevice::Replies;
    device.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x0A }), [this] (const SimulatedDevice::Request&) {
        const auto fault = faults.find (StepFaults::Step::GlobalData);
        if (fault.drop)
            return Replies {};
        if (fault.status.has_value())
            return Replies { SimulatedDevice::statusReply (*fault.status) };
        // Works on one copy taken under the lock, so the reply cannot mix old and new settings.
        const auto v = get();
        std::vector<uint8_t> body { manufacturerId, 0x00, 0x6E, 0x64, 0x09 };
        for (auto b : DeviceCodec::toGroups (v.tempo, 2))
            body.push_back (b);
        for (auto b : v.base)
            body.push_back (b & 0x7F);
        if (v.extended)
            for (auto b : v.extension)
                body.push_back (b & 0x7F);
        return Replies { SimulatedDevice::sysEx (body) };
    });
}

DeviceSettings::Values DeviceSettings::get() const
{
    std::lock_guard<std::mutex> guard (lock);
    return values;
}

void DeviceSettings::set (const Values& newValues)
{
    std::lock_guard<std::mutex> guard (lock);
    values = newValues;
}

void DeviceSettings::store (uint8_t type, uint32_t value)
{
    // The range test also guards the index: type 10 goes to base[0], 19 to base[9].
    if (type < 10 || type > 19)
        return;
    std::lock_guard<std::mutex> guard (lock);
    values.base[(size_t) (type - 10)] = (uint8_t) (value & 0x7F);
}
