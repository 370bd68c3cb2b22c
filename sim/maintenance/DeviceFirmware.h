#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class SimulatedDevice;

// The simulated device's firmware installer: a ".VUF" file written into its file system is the
// new firmware. On switches it then reports "Updater Done Listener" and restarts: its ports
// vanish, it takes the new firmware text and its ports come back.
class DeviceFirmware
{
public:
    struct Settings
    {
        bool reportsDone = true;
        int doneDelayMs = 20;
        bool restarts = false;
        int restartDelayMs = 50; // after the done message
        int unpluggedMs = 300;
        std::string newFirmware = "2.00"; // the identity's text after a restart
    };

    explicit DeviceFirmware (SimulatedDevice& device);
    // Stops a restart under way; the device stays unplugged.
    ~DeviceFirmware();

    Settings getSettings() const;
    void setSettings (const Settings& settings);

    // The last firmware file written, and its name.
    std::optional<std::vector<uint8_t>> installed() const;
    std::string installedName() const;
    int restartCount() const;
    bool waitForRestarts (int count, int timeoutMs) const;

private:
    void fileStored (const std::string& name);
    void restart (Settings settings);

    SimulatedDevice& device;
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    Settings settings;
    std::string lastName;
    bool stopping = false;
    int restarts = 0;
    std::thread restarter;
};
