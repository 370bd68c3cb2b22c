#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <list>
#include <mutex>
#include <thread>

// Background jobs on threads that their owner tracks and joins, so none outlives what it uses.
class TaskThreads
{
public:
    TaskThreads() = default;
    ~TaskThreads() { joinAll(); }
    TaskThreads (const TaskThreads&) = delete;
    TaskThreads& operator= (const TaskThreads&) = delete;

    // Runs job on a new thread; throws std::system_error when no thread can be started.
    // An exception that escapes the job is logged.
    void start (std::function<void()> job);

    // Waits for every job started so far. Called from one of the jobs, it does not wait for that one.
    void joinAll();

private:
    // Shared with its thread, so a job that outlives joinAll (a job that stopped its owner)
    // touches nothing of the owner on its way out.
    struct Entry
    {
        std::thread thread;
        std::atomic<bool> done { false };
    };

    void reapFinished();

    std::mutex lock;
    std::list<std::shared_ptr<Entry>> entries;
};
