#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// Background jobs on threads that their owner tracks and joins, so none outlives what it uses.
class TaskThreads
{
public:
    TaskThreads() = default;
    ~TaskThreads();
    TaskThreads (const TaskThreads&) = delete;
    TaskThreads& operator= (const TaskThreads&) = delete;

    // Runs job on a new thread; throws std::system_error when no thread can be started.
    // An exception that escapes the job is logged.
    void start (std::function<void()> job);

    // Returns when every job started before it, and every job those start meanwhile, has ended
    // and been joined, by this call or by a concurrent one. Called from one of the jobs, it does
    // not wait for that one (a later joinAll or the destructor joins it).
    void joinAll();

private:
    // Shared with its thread, so a job that outlives joinAll (a job that stopped its owner)
    // touches nothing of the owner on its way out.
    struct Entry
    {
        std::thread thread;
        std::thread::id id;            // set before the entry is listed; read under the lock
        std::atomic<bool> done { false };
        bool claimed = false;          // under the lock: one caller joins it, the others wait
    };

    void reapFinished();
    // Takes the entry out of the list once its joiner is through, and wakes the waiters.
    void finishJoin (const std::shared_ptr<Entry>& entry, std::unique_lock<std::mutex>& guard);

    std::mutex lock;
    std::condition_variable joined;
    std::list<std::shared_ptr<Entry>> entries; // until joined
};
