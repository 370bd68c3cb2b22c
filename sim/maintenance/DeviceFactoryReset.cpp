/*
 * Answers the two reset requests of the simulated device from a factory set and switches that a
 * test can change at any time. The first request overwrites patch memory, settings and IR slots
 * and reports its end in a later unsolicited status; the second is answered directly. One mutex
 * guards the switches and the counter.
 */
#include "sim/maintenance/DeviceFactoryReset.h"

#include "sim/SimulatedDevice.h"

#include "protocol/support/Constants.h"

DeviceFactoryReset::DeviceFactoryReset (SimulatedDevice& d) : device (d)
{
    device.setHandler (SimulatedDevice::makerKey ({ 0x5A }), [this] (const SimulatedDevice::Request&) { return initialize(); });
    device.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x29 }), [this] (const SimulatedDevice::Request&) { return initDone(); });
}

void DeviceFactoryReset::setFactorySet (FactorySet set)
{
    std::lock_guard<std::mutex> guard (lock);
    factory = std::move (set);
}

void DeviceFactoryReset::setCompletion (const CompletionSwitch& value)
{
    std::lock_guard<std::mutex> guard (lock);
    completion = value;
}

void DeviceFactoryReset::setDoneStatus (uint8_t status)
{
    std::lock_guard<std::mutex> guard (lock);
    doneStatus = status;
}

void DeviceFactoryReset::setReconnectAfterDone (bool reconnect)
{
    std::lock_guard<std::mutex> guard (lock);
    reconnectAfterDone = reconnect;
}

int DeviceFactoryReset::resets() const
{
    std::lock_guard<std::mutex> guard (lock);
    return count;
}

DeviceFactoryReset::Replies DeviceFactoryReset::initialize()
{
    // Works on copies, so the lock is free again before the calls into the device's other parts.
    // The count rises before the load, so resets() alone does not show that the load has finished.
    FactorySet set;
    CompletionSwitch ending;
    {
        std::lock_guard<std::mutex> guard (lock);
        set = factory;
        ending = completion;
        ++count;
    }
    // A default set has a layout count of 0; the current layout is kept, while settings and IR
    // slots still take the set's defaults.
    if (set.layout.count == 0)
        set.layout = device.getPatches().memory.getLayout(); // no factory set given: empty slots
    device.getPatches().memory.load (set.layout, set.blocks);
    device.getPatches().settings.set (set.settings);
    device.getIrSlots().setSlots (set.irSlots, set.factoryIrCount);
    // The ending changes only the report: in Bad mode the memory has been reset all the same, and
    // the status is 0x0B by default.
    if (ending.sends())
        device.sendUnsolicited (SimulatedDevice::statusReply (ending.status()), ending.delay());
    return {};
}

DeviceFactoryReset::Replies DeviceFactoryReset::initDone()
{
    std::lock_guard<std::mutex> guard (lock);
    Replies replies { SimulatedDevice::statusReply (doneStatus) };
    // The status has to stay first in the list, with the reconnect request behind it.
    if (reconnectAfterDone)
        replies.push_back (SimulatedDevice::sysEx ({ manufacturerId, 0x00, 0x6E, 0x64, 0x2A }));
    return replies;
}
