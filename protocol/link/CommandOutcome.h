#pragma once

#include "protocol/link/CommandState.h"

#include <future>
#include <mutex>

// The outcome of one queued request. It is fulfilled exactly once: a second fulfil is
// ignored, so racing paths (completion, time-out, disconnect) can never throw.
class CommandOutcome
{
public:
    CommandOutcome() : future (promise.get_future().share()) {}

    bool fulfil (CommandState state)
    {
        std::lock_guard<std::mutex> guard (lock);
        if (fulfilled)
            return false;
        fulfilled = true;
        promise.set_value (state);
        return true;
    }

    bool isFulfilled() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return fulfilled;
    }

    std::shared_future<CommandState> getFuture() const { return future; }

private:
    mutable std::mutex lock;
    bool fulfilled = false;
    std::promise<CommandState> promise;
    std::shared_future<CommandState> future;
};
