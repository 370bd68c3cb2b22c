#pragma once

#include "protocol/link/CommandState.h"

#include <future>
#include <memory>
#include <mutex>
#include <vector>

class Command;

// The outcome of one queued request: its final state and a copy of the command as the run left
// it (captured replies, work fields, status), so a caller never reads another run's results.
// It is fulfilled exactly once: a second fulfil is ignored, so racing paths (completion,
// time-out, disconnect) can never throw.
class CommandOutcome
{
public:
    CommandOutcome() : future (promise.get_future().share()) {}

    bool fulfil (CommandState state, std::shared_ptr<const Command> runResult = {})
    {
        std::vector<std::shared_ptr<CommandOutcome>> waiting;
        {
            std::lock_guard<std::mutex> guard (lock);
            if (fulfilled)
                return false;
            fulfilled = true;
            result = runResult;
            waiting.swap (followers);
            promise.set_value (state);
        }
        for (auto& follower : waiting)
            follower->fulfil (state, runResult);
        return true;
    }

    // The follower ends as this outcome ends: a request dropped in favour of this one.
    void addFollower (const std::shared_ptr<CommandOutcome>& follower)
    {
        if (follower == nullptr || follower.get() == this)
            return;
        {
            std::lock_guard<std::mutex> guard (lock);
            if (! fulfilled)
            {
                followers.push_back (follower);
                return;
            }
        }
        follower->fulfil (future.get(), getResult());
    }

    // The dropped outcome, and every outcome that already followed it, end as this one ends. The
    // list stays flat: a long burst of replaced requests never builds a chain that would recurse.
    void absorb (const std::shared_ptr<CommandOutcome>& dropped)
    {
        if (dropped == nullptr || dropped.get() == this)
            return;
        std::vector<std::shared_ptr<CommandOutcome>> moved;
        {
            std::lock_guard<std::mutex> guard (dropped->lock);
            moved.swap (dropped->followers);
        }
        {
            std::lock_guard<std::mutex> guard (lock);
            if (! fulfilled)
            {
                // A new request takes the list over whole (once per replaced request, so a burst
                // costs the same for each change).
                if (followers.empty())
                    followers.swap (moved);
                else
                    followers.insert (followers.end(), moved.begin(), moved.end());
                moved.clear();
                followers.push_back (dropped);
                return;
            }
        }
        const auto state = future.get();
        const auto run = getResult();
        dropped->fulfil (state, run);
        for (auto& follower : moved)
            follower->fulfil (state, run);
    }

    bool isFulfilled() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return fulfilled;
    }

    // The run's copy of the command; null when the request never ran.
    std::shared_ptr<const Command> getResult() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return result;
    }

    std::shared_future<CommandState> getFuture() const { return future; }

private:
    mutable std::mutex lock;
    bool fulfilled = false;
    std::promise<CommandState> promise;
    std::shared_future<CommandState> future;
    std::shared_ptr<const Command> result;
    std::vector<std::shared_ptr<CommandOutcome>> followers;
};
