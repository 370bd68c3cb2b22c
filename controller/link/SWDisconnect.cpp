#include "controller/core/SW.h"

#include "protocol/support/DebugLog.h"

#include <chrono>
#include <thread>

namespace
{
constexpr int64_t exitAsyncId = 0x53;
constexpr int64_t exitSyncId = 0x51;
constexpr int drainPollMs = 100;
} // namespace

void SW::disconnect()
{
    if (getState() == DeviceState::Disconnected)
        return;
    std::lock_guard<std::mutex> guard (disconnectionLock);
    const auto now = getState();
    if (now == DeviceState::Disconnected)
        return; // a second caller waited for the first one

    clearDeviceRecords();
    if (now == DeviceState::Connected)
    {
        // Each mode is left on its own try: a failed first exit still sends the second.
        if (! inEditor)
            leaveMode (exitAsyncId, "Async");
        leaveMode (exitSyncId, "Sync");
    }
    drainCommandQueue();
    if (! stopping)
        pauseUnlessStopping (linkTimings.disconnectPauseMs);
    VexoDevice::disconnect();
}

void SW::leaveMode (int64_t exitId, const char* mode)
{
    try
    {
        CommandRequest exit;
        exit.id = exitId;
        executeChecked (exit);
    }
    catch (const std::exception& e)
    {
        debugLog ("Leaving %s mode failed: %s\n", mode, e.what());
    }
}

void SW::clearDeviceRecords()
{
    deviceEffects.clear(); // the records stay in the registry
    {
        std::lock_guard<std::mutex> editing (editingLock);
        std::lock_guard<std::recursive_mutex> data (dataLock);
        patchBank.patches.clear();
        uneditedCopy = DevicePatch();
        firmwareVersion.clear();
        presetVersion.clear();
        panelVersion.clear();
    }
    deviceId = 0;
}

void SW::drainCommandQueue()
{
    // Requests queued before the disconnect go out first; a link being stopped has them failed.
    while (! stopping && ! commandManager->isQueueEmpty())
        std::this_thread::sleep_for (std::chrono::milliseconds (drainPollMs));
}
