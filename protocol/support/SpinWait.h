#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

// Waking a sleeping thread costs tens of microseconds on some machines, more than a whole
// command round trip. Where the awaited event usually follows within microseconds (the next
// request of a burst, the reply to a request just sent), the waiter first checks the condition
// in a yielding loop for a short budget and only then blocks.
constexpr std::chrono::microseconds spinBudget { 50 };

// True as soon as the condition holds; false when the budget ran out first.
template <typename Condition>
bool spinFor (std::chrono::microseconds budget, Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + budget;
    for (;;)
    {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
}

// A reply over the device link arrives after a fairly steady time. A waiter that knows the usual
// time sleeps until shortly before it and then checks in a yielding loop for a little while, so
// the reply does not also pay for waking the waiter. Costs at most twice the lead per wait.
constexpr std::chrono::microseconds predictLead { 200 };

// sleepUntil(time point) blocks until then or until the awaited event; ready() tests it.
template <typename Ready, typename SleepUntil>
void wakeNear (std::chrono::steady_clock::time_point expected, Ready ready, SleepUntil sleepUntil)
{
    if (expected == std::chrono::steady_clock::time_point())
        return;
    sleepUntil (expected - predictLead);
    if (! ready())
        spinFor (2 * predictLead, ready);
}

// The usual time of one exchange, learned from the completed ones (0 until the first).
class TypicalTime
{
public:
    std::chrono::steady_clock::time_point after (std::chrono::steady_clock::time_point start) const
    {
        const auto us = micros.load (std::memory_order_relaxed);
        return us > 0 ? start + std::chrono::microseconds (us) : std::chrono::steady_clock::time_point();
    }

    void note (std::chrono::steady_clock::duration took)
    {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds> (took).count();
        const auto old = micros.load (std::memory_order_relaxed);
        micros.store (old > 0 ? (old * 7 + us) / 8 : us, std::memory_order_relaxed);
    }

private:
    std::atomic<int64_t> micros { 0 };
};
