#include "controller/core/SW.h"

#include "protocol/support/DebugLog.h"

// The presence poll during the controller's long operations. The base leaves the link alone
// while one runs; here the poll goes on watching the device's ports, so an unplug ends the
// operation within one poll instead of after each of its commands' time limits.

void SW::timerCallback()
{
    if (stopping || ! operations.isRunning())
    {
        VexoDevice::timerCallback();
        return;
    }
    stopTimer();
    // Again at every poll while the operation lasts: a request queued just after the first
    // abort still ends at the next one.
    if (operations.isLost() || ! midiManager->isDevicePresent())
        abandonOperation();
    keepWatching();
}

void SW::stop()
{
    {
        // From here on keepWatching starts no timer; one started before is stopped below.
        std::lock_guard<std::mutex> guard (watchLock);
        stopping = true;
    }
    VexoDevice::stop();
}

void SW::keepWatching()
{
    std::lock_guard<std::mutex> guard (watchLock);
    if (! stopping)
        startTimer (watchIntervalMs);
}

void SW::abandonOperation()
{
    if (! operations.isLost())
        debugLog ("The device's ports are gone: the operation in progress ends\n");
    operations.markLost();
    // Closed ports make every later request fail at once, also one queued after the abort; the
    // next connect opens them again.
    midiManager->close();
    commandManager->abortAll();
    if (auto event = currentCompletion())
        event->cancel();
}
