/*
 * Posts a function to the JUCE message thread and blocks the calling thread until it has run or
 * the object is cancelled. The caller and the posted closure share a per-call Job and the object's
 * State through shared pointers, so a closure that is delivered late still finds valid memory.
 * State's mutex guards the flags of both, and its condition variable signals each change that a
 * waiter looks for.
 */
#include "protocol/support/MessageThreadCall.h"

#include "protocol/support/DebugLog.h"

#include <juce_events/juce_events.h>

namespace
{
struct Job
{
    bool started = false;
    bool done = false;
    bool abandoned = false;
};
} // namespace

MessageThreadCall::MessageThreadCall() : state (std::make_shared<State>()) {}

MessageThreadCall::~MessageThreadCall()
{
    cancel();
}

void MessageThreadCall::cancel()
{
    std::unique_lock<std::mutex> guard (state->lock);
    state->cancelled = true;
    state->changed.notify_all();
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
        return; // nothing else can be running on this thread
    state->changed.wait (guard, [&] { return state->running == 0; });
}

bool MessageThreadCall::run (std::function<void()> fn)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        {
            std::lock_guard<std::mutex> guard (state->lock);
            if (state->cancelled)
                return false;
        }
        // Runs without the lock and without counting in running; an exception from fn reaches the
        // caller here, while the posted path logs it and still reports true.
        fn();
        return true;
    }

    auto job = std::make_shared<Job>();
    auto shared = state;
    {
        std::lock_guard<std::mutex> guard (shared->lock);
        if (shared->cancelled)
            return false;
    }

    const bool posted = juce::MessageManager::callAsync ([shared, job, fn] {
        {
            std::lock_guard<std::mutex> guard (shared->lock);
            // Checking and marking started under one lock decides the race with cancel: either fn
            // is skipped for good, or cancel sees it in running.
            if (shared->cancelled || job->abandoned)
                return;
            job->started = true;
            ++shared->running;
        }
        try
        {
            fn();
        }
        catch (...)
        {
            debugLog ("Message thread call failed\n");
        }
        std::lock_guard<std::mutex> guard (shared->lock);
        --shared->running;
        job->done = true;
        shared->changed.notify_all();
    });
    if (! posted)
        return false;

    std::unique_lock<std::mutex> guard (shared->lock);
    // Once fn has started, cancelling no longer ends this wait, so whatever fn borrows from the
    // caller stays alive until it finishes.
    shared->changed.wait (guard, [&] { return job->done || (shared->cancelled && ! job->started); });
    if (! job->done)
        job->abandoned = true;
    return job->done;
}
