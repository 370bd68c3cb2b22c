/*
 * Runs each job on its own thread and keeps a list entry for it until somebody has joined that
 * thread. Starting a job first reaps the ones that have finished, so the list does not grow with
 * completed work. A joiner claims an entry under the lock, joins with the lock released, then
 * removes the entry and wakes the other waiters.
 */
#include "protocol/support/TaskThreads.h"

#include "protocol/support/DebugLog.h"

#include <exception>

TaskThreads::~TaskThreads()
{
    joinAll();
    // Only a job that destroys its own owner is left; it must not be joined from itself.
    std::lock_guard<std::mutex> guard (lock);
    for (auto& entry : entries)
        if (! entry->claimed && entry->thread.joinable())
            entry->thread.detach();
}

void TaskThreads::start (std::function<void()> job)
{
    reapFinished();
    auto entry = std::make_shared<Entry>();
    // Held until the entry is listed, so a job that calls joinAll at once blocks until its own id
    // is set and can be recognised.
    std::lock_guard<std::mutex> guard (lock);
    entry->thread = std::thread ([entry, job = std::move (job)] {
        try
        {
            job();
        }
        catch (const std::exception& e)
        {
            debugLog ("Background job failed: %s\n", e.what());
        }
        catch (...)
        {
            debugLog ("Background job failed\n");
        }
        entry->done = true;
    });
    entry->id = entry->thread.get_id();
    entries.push_back (entry);
}

// Expects guard unlocked and returns with it locked: joinAll goes on scanning under it, while
// reapFinished unlocks it before the next join.
void TaskThreads::finishJoin (const std::shared_ptr<Entry>& entry, std::unique_lock<std::mutex>& guard)
{
    guard.lock();
    entries.remove (entry);
    joined.notify_all();
}

void TaskThreads::joinAll()
{
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard (lock);
    for (;;)
    {
        // Join one unclaimed entry at a time; entries another caller is joining are waited for.
        std::shared_ptr<Entry> next;
        bool othersJoining = false;
        for (auto& entry : entries)
        {
            if (entry->id == self)
                continue;
            if (! entry->claimed)
            {
                next = entry;
                break;
            }
            othersJoining = true;
        }
        if (next != nullptr)
        {
            next->claimed = true;
            // A running job may need this lock to start another job, so joining while holding it
            // could deadlock.
            guard.unlock();
            next->thread.join();
            finishJoin (next, guard);
            continue;
        }
        if (! othersJoining)
            return;
        // The list may have changed during the wait, so the loop scans it again from the start.
        joined.wait (guard);
    }
}

void TaskThreads::reapFinished()
{
    std::list<std::shared_ptr<Entry>> finished;
    {
        std::lock_guard<std::mutex> guard (lock);
        for (auto& entry : entries)
        {
            if (! entry->claimed && entry->done)
            {
                entry->claimed = true; // stays listed, so a concurrent joinAll waits for it
                finished.push_back (entry);
            }
        }
    }
    std::unique_lock<std::mutex> guard (lock, std::defer_lock);
    for (auto& entry : finished)
    {
        // The job has already returned, so this join waits only for the thread's last steps.
        entry->thread.join();
        finishJoin (entry, guard);
        guard.unlock();
    }
}
