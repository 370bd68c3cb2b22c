#include "controller/core/CompletionEvent.h"

bool CompletionEvent::signal (uint8_t status)
{
    // Under the lock, so a waiter between its check of the flag and its wait cannot miss it.
    {
        std::lock_guard<std::mutex> guard (lock);
        bool expected = false;
        if (! flag.compare_exchange_strong (expected, true))
            return false;
        lastStatus = status;
    }
    changed.notify_all();
    return true;
}

void CompletionEvent::cancel()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        cancelled = true;
    }
    changed.notify_all();
}
