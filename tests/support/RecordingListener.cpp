/*
 * Keeps the log behind the listener callbacks under one mutex, so a test thread can read, count or
 * wait while another thread reports. An append wakes the waiters, which then count the log again.
 */
#include "support/RecordingListener.h"

#include <algorithm>

namespace strumwell::test
{
const char* statusName (ServerStatus status)
{
    switch (status)
    {
        case ServerStatus::Unknown: return "Unknown";
        case ServerStatus::Fetching: return "Fetching";
        case ServerStatus::Online: return "Online";
        case ServerStatus::Offline: return "Offline";
        case ServerStatus::Failed: return "Failed";
    }
    return "?";
}

void RecordingListener::record (std::string event)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        recorded.push_back (std::move (event));
    }
    // Notified after the guard's scope ends, so a woken waiter does not run straight into a mutex
    // still held here.
    changed.notify_all();
}

std::vector<std::string> RecordingListener::events() const
{
    std::lock_guard<std::mutex> guard (lock);
    return recorded;
}

int RecordingListener::count (const std::string& event) const
{
    std::lock_guard<std::mutex> guard (lock);
    return (int) std::count (recorded.begin(), recorded.end(), event);
}

bool RecordingListener::waitFor (const std::string& event, int times, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] {
        // Counts from the last clear() on, so a wait for events already logged returns at once.
        return std::count (recorded.begin(), recorded.end(), event) >= times;
    });
}

void RecordingListener::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    // The last news tree and the language survive a clear.
    recorded.clear();
}

juce::ValueTree RecordingListener::news() const
{
    std::lock_guard<std::mutex> guard (lock);
    // A ValueTree is a shared handle: the caller gets the same nodes newsReceived was given, not a
    // deep copy.
    return lastNews;
}

void RecordingListener::setLanguage (std::string code)
{
    std::lock_guard<std::mutex> guard (lock);
    language = std::move (code);
}
} // namespace strumwell::test
