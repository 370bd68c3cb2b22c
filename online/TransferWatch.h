#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Ends a transfer that outlasts its limits. The network stream blocks in its reads (JUCE's curl
// stream fills the whole buffer it is given, and its own time-out is one value for the connect
// and for a fixed 100 B/s floor), so a thread of this object watches the counts that the reading
// thread reports and calls `cancel` when a limit passes. A limit of 0 is none.
class TransferWatch
{
public:
    struct Limits
    {
        int connectMs = 0;      // from each request until its reply begins
        int stallMs = 0;        // at least stallBytes must arrive in every stallMs
        int64_t stallBytes = 0;
        int totalMs = 0;        // the whole transfer, redirects included
    };

    enum class Expiry
    {
        none,
        connect,
        stall,
        total
    };

    // Starts watching at once; throws std::system_error when no thread can be started.
    TransferWatch (Limits limits, std::function<void()> cancel);
    ~TransferWatch();
    TransferWatch (const TransferWatch&) = delete;
    TransferWatch& operator= (const TransferWatch&) = delete;

    // A new request of the transfer (a redirect's) is being made: its connect limit starts.
    void requesting();
    // Its reply began: from now on the stall limit applies.
    void replied();
    // Bytes of the body arrived.
    void received (int64_t bytes);

    // Which limit ended the transfer (none while it runs within them). Once expired, cancel has
    // been called or is being called, and every later request is cancelled at once.
    Expiry expiry() const { return expired.load(); }
    static const char* describe (Expiry expiry);

private:
    using Clock = std::chrono::steady_clock;

    void watch();
    Expiry check (Clock::time_point now) const;

    const Limits limits;
    const std::function<void()> cancel;
    const Clock::time_point started;

    mutable std::mutex lock;
    std::condition_variable wakeup;
    bool ending = false;
    bool inReply = false;
    Clock::time_point requestStarted;
    Clock::time_point windowStarted;
    int64_t windowBytes = 0;

    std::atomic<Expiry> expired { Expiry::none };
    std::thread watcher; // last: it starts once the rest is set
};
