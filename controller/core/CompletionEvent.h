#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// The hand-shake with the device's unsolicited status message that ends a long operation.
// Held by shared pointer, so re-arming never frees an event that a waiter still uses.
class CompletionEvent
{
public:
    // Sets the flag unless it is set already; true when this call set it. The status byte of the
    // message that signalled is kept.
    bool signal (uint8_t status);

    // Releases every waiter for good (the controller is going); later waits fail at once.
    void cancel();

    // Waits until the flag is set or the deadline passes, and clears the flag. True when signalled;
    // `status` then holds the signalling message's status byte.
    template <typename TimePoint>
    bool waitUntil (TimePoint deadline, uint8_t& status)
    {
        std::unique_lock<std::mutex> guard (lock);
        const bool signalled = changed.wait_until (guard, deadline, [this] { return flag.load() || cancelled; });
        const bool result = signalled && ! cancelled;
        flag = false;
        status = lastStatus;
        return result;
    }

    bool isSignalled() const { return flag.load(); }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<bool> flag { false };
    uint8_t lastStatus = 0; // under lock
    bool cancelled = false; // under lock
};
