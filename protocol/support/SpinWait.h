#pragma once

#include <chrono>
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
