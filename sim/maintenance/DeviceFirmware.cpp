/*
 * Watches the simulated file system for stored firmware files and plays the device's reaction to
 * them. The stored-file callback notes the name and queues the done message, then may start a
 * thread that unplugs the device, changes its firmware text and plugs it in again. The mutex
 * guards settings, name, counter and stop flag; the condition variable wakes both the restart
 * thread and callers waiting for a restart.
 */
#include "sim/maintenance/DeviceFirmware.h"

#include "sim/SimulatedDevice.h"
#include "sim/files/DeviceFileSystem.h"

#include "protocol/support/Constants.h"

#include <juce_core/juce_core.h>

#include <chrono>

DeviceFirmware::DeviceFirmware (SimulatedDevice& d) : device (d)
{
    device.getFileSystem().store().setStoredListener ([this] (const std::string& name) { fileStored (name); });
}

DeviceFirmware::~DeviceFirmware()
{
    // The order matters: with the listener gone no new restart can begin, then the flag and the
    // notify cut short the waits of a running one, and the join ends its use of this object.
    device.getFileSystem().store().setStoredListener ({});
    {
        std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    changed.notify_all();
    if (restarter.joinable())
        restarter.join();
    device.unplug(); // a restart may have plugged it in again after the device's own unplug
}

DeviceFirmware::Settings DeviceFirmware::getSettings() const
{
    std::lock_guard<std::mutex> guard (lock);
    return settings;
}

void DeviceFirmware::setSettings (const Settings& values)
{
    std::lock_guard<std::mutex> guard (lock);
    settings = values;
}

std::optional<std::vector<uint8_t>> DeviceFirmware::installed() const
{
    const auto name = installedName();
    if (name.empty())
        return std::nullopt;
    return device.getFileSystem().store().read (name);
}

std::string DeviceFirmware::installedName() const
{
    std::lock_guard<std::mutex> guard (lock);
    return lastName;
}

int DeviceFirmware::restartCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return restarts;
}

bool DeviceFirmware::waitForRestarts (int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    // The count is a total since construction, not a number of further restarts; on timeout the
    // result is false.
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return restarts >= count; });
}

void DeviceFirmware::fileStored (const std::string& name)
{
    // Runs on the device's thread, inside the closing of the file: everything goes out later.
    const bool firmware = name.size() > 4 && juce::String (name).endsWithIgnoreCase (".VUF");
    if (! firmware)
        return;
    Settings now;
    {
        std::lock_guard<std::mutex> guard (lock);
        lastName = name;
        now = settings;
        // A finished thread stays joinable until the destructor joins it, so this also holds after
        // the restart. A later file then still updates the name but gets no done message.
        if (stopping || restarter.joinable())
            return; // one restart per device life
    }
    if (now.reportsDone)
        device.sendUnsolicited (SimulatedDevice::sysEx ({ manufacturerId, 0x00, 0x6E, 0x64, 0x2F }), now.doneDelayMs);
    if (! now.restarts)
        return;
    std::lock_guard<std::mutex> guard (lock);
    restarter = std::thread ([this, now] { restart (now); });
}

void DeviceFirmware::restart (Settings now)
{
    // Gives true when the full time has passed and false as soon as stopping is set.
    const auto waitOrStop = [this] (int ms) {
        std::unique_lock<std::mutex> guard (lock);
        return ! changed.wait_for (guard, std::chrono::milliseconds (ms), [this] { return stopping; });
    };
    // Both delays count from the storing of the file, by default 20 + 50 = 70 ms, even if no done
    // message is sent.
    if (! waitOrStop (now.doneDelayMs + now.restartDelayMs))
        return;
    device.unplug();
    // Set while the ports are gone, so the device comes back with the new text already in place.
    device.setFirmware (now.newFirmware);
    if (! waitOrStop (now.unpluggedMs))
        return;
    {
        // Plugged under the lock, so the destructor's unplug comes after it.
        std::lock_guard<std::mutex> guard (lock);
        if (stopping)
            return;
        device.plug();
        ++restarts;
    }
    // Wakes waitForRestarts, which checks the raised counter.
    changed.notify_all();
}
