/*
 * Holds the thread that calls deviceStateChanged until the test releases it, with one condition
 * variable for both directions: entering wakes the test, releasing wakes the held thread.
 */
#include "support/SlowDelegate.h"

#include <chrono>

namespace strumwell::test
{
void SlowDelegate::deviceStateChanged()
{
    record ("state");
    std::unique_lock<std::mutex> guard (lock);
    entered = true;
    changed.notify_all();
    // Waiting gives up the mutex, so waitEntered and release can run meanwhile. Since released
    // stays true, later calls pass straight through.
    changed.wait_for (guard, std::chrono::seconds (20), [this] { return released; });
}

bool SlowDelegate::waitEntered (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return entered; });
}

void SlowDelegate::release()
{
    std::lock_guard<std::mutex> guard (lock);
    released = true;
    changed.notify_all();
}
} // namespace strumwell::test
