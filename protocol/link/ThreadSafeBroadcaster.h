#pragma once

#include "protocol/support/TaskThreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A listener list guarded by a mutex, with an on/off switch for notifications.
//
// Listeners are called on a copy of the list, outside the lock, so a listener may add or
// remove listeners (itself included). removeListener returns only when no call to that
// listener is running on another thread, and no call starts after it returns: a removed
// listener is never called. callAsync's threads are tracked and joined, never left behind.
template <typename T>
class ThreadSafeBroadcaster
{
public:
    ThreadSafeBroadcaster() = default;
    virtual ~ThreadSafeBroadcaster()
    {
        enabled = false;
        waitForAsyncCalls();
    }

    ThreadSafeBroadcaster (const ThreadSafeBroadcaster&) = delete;
    ThreadSafeBroadcaster& operator= (const ThreadSafeBroadcaster&) = delete;

    virtual bool addListener (T listener)
    {
        std::lock_guard<std::mutex> guard (lock);
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            return false;
        listeners.push_back (listener);
        return true;
    }

    virtual bool removeListener (T listener)
    {
        std::unique_lock<std::mutex> guard (lock);
        auto it = std::find (listeners.begin(), listeners.end(), listener);
        if (it == listeners.end())
            return false;
        listeners.erase (it);

        const auto self = std::this_thread::get_id();
        callEnded.wait (guard, [&] {
            return std::none_of (active.begin(), active.end(), [&] (const ActiveCall& c) {
                return c.listener == listener && c.thread != self;
            });
        });
        return true;
    }

    // Calls fn on every listener in registration order, on this thread.
    void call (const std::function<void (T&)>& fn)
    {
        if (! enabled)
            return;
        for (auto listener : getListeners())
            deliver (listener, fn);
    }

    // Calls fn on the first listener only.
    void callFirst (const std::function<void (T&)>& fn)
    {
        if (! enabled)
            return;
        const auto list = getListeners();
        if (! list.empty())
            deliver (list.front(), fn);
    }

    // Calls fn on every listener, each on a thread of its own; returns once the threads are started.
    void callAsync (std::function<void (T&)> fn)
    {
        if (! enabled)
            return;
        for (auto listener : getListeners())
            asyncCalls.start ([this, listener, fn] { deliver (listener, fn); });
    }

    // Waits until every notification thread started so far has finished.
    void waitForAsyncCalls() { asyncCalls.joinAll(); }

    void setEnabled (bool shouldBeEnabled) { enabled = shouldBeEnabled; }
    bool isEnabled() const { return enabled; }

    std::vector<T> getListeners() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return listeners;
    }

private:
    struct ActiveCall
    {
        T listener;
        std::thread::id thread;
    };

    void deliver (T listener, const std::function<void (T&)>& fn)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
                return; // removed since the list was copied
            active.push_back ({ listener, std::this_thread::get_id() });
        }

        struct EndCall
        {
            ThreadSafeBroadcaster& owner;
            T listener;
            ~EndCall() { owner.endCall (listener); }
        } endCall { *this, listener };

        T copy = listener;
        fn (copy);
    }

    void endCall (T listener)
    {
        std::lock_guard<std::mutex> guard (lock);
        const auto self = std::this_thread::get_id();
        auto it = std::find_if (active.begin(), active.end(), [&] (const ActiveCall& c) {
            return c.listener == listener && c.thread == self;
        });
        if (it != active.end())
            active.erase (it);
        callEnded.notify_all();
    }

    mutable std::mutex lock;
    std::condition_variable callEnded;
    std::vector<T> listeners;
    std::atomic<bool> enabled { true };
    std::vector<ActiveCall> active;
    TaskThreads asyncCalls; // last: joined before the list goes
};
