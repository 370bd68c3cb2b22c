#include "protocol/support/TaskThreads.h"

#include "protocol/support/DebugLog.h"

#include <exception>

void TaskThreads::start (std::function<void()> job)
{
    reapFinished();
    auto entry = std::make_shared<Entry>();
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
    entries.push_back (entry);
}

void TaskThreads::joinAll()
{
    const auto self = std::this_thread::get_id();
    for (;;)
    {
        std::list<std::shared_ptr<Entry>> running;
        {
            std::lock_guard<std::mutex> guard (lock);
            if (entries.empty())
                return;
            running.splice (running.end(), entries);
        }
        for (auto& entry : running)
        {
            if (entry->thread.get_id() == self)
                entry->thread.detach(); // a job that stops its owner: it ends right after this call
            else if (entry->thread.joinable())
                entry->thread.join();
        }
    }
}

void TaskThreads::reapFinished()
{
    std::list<std::shared_ptr<Entry>> finished;
    {
        std::lock_guard<std::mutex> guard (lock);
        for (auto it = entries.begin(); it != entries.end();)
        {
            auto next = std::next (it);
            if ((*it)->done)
                finished.splice (finished.end(), entries, it);
            it = next;
        }
    }
    for (auto& entry : finished)
        entry->thread.join();
}
