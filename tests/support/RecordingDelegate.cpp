/*
 * Keeps the events in one list under a lock, so that they can be recorded on one thread while a
 * test counts or waits on another.
 */
#include "support/RecordingDelegate.h"

#include <algorithm>
#include <chrono>

namespace strumwell::test
{
void RecordingDelegate::record (std::string event)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        recorded.push_back (std::move (event));
    }
    changed.notify_all();
}

std::vector<std::string> RecordingDelegate::events() const
{
    std::lock_guard<std::mutex> guard (lock);
    return recorded;
}

int RecordingDelegate::count (const std::string& event) const
{
    std::lock_guard<std::mutex> guard (lock);
    return (int) std::count (recorded.begin(), recorded.end(), event);
}

// Counts from the last clear(), so events that came before the call are included and it may return
// at once. The text must match exactly: "event:7" does not match "event:70".
bool RecordingDelegate::waitFor (const std::string& event, int times, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] {
        return std::count (recorded.begin(), recorded.end(), event) >= times;
    });
}

void RecordingDelegate::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    recorded.clear();
}
} // namespace strumwell::test
