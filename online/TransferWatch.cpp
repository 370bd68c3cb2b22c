#include "online/TransferWatch.h"

#include <algorithm>

namespace
{
// How often the limits are looked at: a limit passes at most this late.
constexpr auto tick = std::chrono::milliseconds (50);
} // namespace

TransferWatch::TransferWatch (Limits transferLimits, std::function<void()> cancelTransfer)
    : limits (transferLimits), cancel (std::move (cancelTransfer)), started (Clock::now()),
      requestStarted (started), windowStarted (started)
{
    watcher = std::thread ([this] { watch(); });
}

TransferWatch::~TransferWatch()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        ending = true;
    }
    wakeup.notify_all();
    watcher.join();
}

void TransferWatch::requesting()
{
    std::lock_guard<std::mutex> guard (lock);
    inReply = false;
    requestStarted = Clock::now();
}

void TransferWatch::replied()
{
    std::lock_guard<std::mutex> guard (lock);
    inReply = true;
    windowStarted = Clock::now();
    windowBytes = 0;
}

void TransferWatch::received (int64_t bytes)
{
    std::lock_guard<std::mutex> guard (lock);
    windowBytes += bytes;
    if (windowBytes >= limits.stallBytes)
    {
        // Enough came in this window: the next one starts now.
        windowStarted = Clock::now();
        windowBytes = 0;
    }
}

const char* TransferWatch::describe (Expiry expiry)
{
    switch (expiry)
    {
        case Expiry::connect: return "no reply in time";
        case Expiry::stall: return "the transfer stalled";
        case Expiry::total: return "the transfer took too long";
        case Expiry::none: break;
    }
    return "";
}

TransferWatch::Expiry TransferWatch::check (Clock::time_point now) const
{
    const auto past = [now] (Clock::time_point since, int ms) {
        return ms > 0 && now - since >= std::chrono::milliseconds (ms);
    };
    if (past (started, limits.totalMs))
        return Expiry::total;
    if (! inReply && past (requestStarted, limits.connectMs))
        return Expiry::connect;
    if (inReply && past (windowStarted, limits.stallMs))
        return Expiry::stall;
    return Expiry::none;
}

void TransferWatch::watch()
{
    std::unique_lock<std::mutex> guard (lock);
    while (! ending)
    {
        if (const auto expiry = check (Clock::now()); expiry != Expiry::none)
        {
            expired = expiry;
            guard.unlock();
            cancel(); // outside the lock: the cancel may wait for the reading thread's own lock
            guard.lock();
            // A transfer that goes on (a request made after the cancel) is cancelled again.
            wakeup.wait_for (guard, tick, [this] { return ending; });
            continue;
        }
        wakeup.wait_for (guard, tick, [this] { return ending; });
    }
}
