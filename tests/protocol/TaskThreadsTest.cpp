#include "protocol/support/TaskThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
// Holds jobs until the test lets them go.
class Gate
{
public:
    void release()
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            released = true;
        }
        changed.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this] { return released; });
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
};

// Captured by a job: its destructor runs on the job's thread after the job body has returned,
// so a job whose body is done is not yet a thread that has ended.
struct SlowRelease
{
    Gate* gate;
    std::atomic<bool>* gone;
    SlowRelease (Gate& g, std::atomic<bool>& flag) : gate (&g), gone (&flag) {}
    SlowRelease (const SlowRelease&) = delete;
    ~SlowRelease()
    {
        gate->wait();
        *gone = true;
    }
};

// Lets threads that were told to wait get there. Only the chance of catching a fault depends
// on it, never the verdict.
void settle()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
}

void waitUntil (const std::atomic<bool>& flag)
{
    while (! flag)
        std::this_thread::yield();
}

// A caller of joinAll on its own thread, noting whether the awaited flag was set when it returned.
struct Joiner
{
    std::atomic<bool> calling { false }, returned { false }, sawFlag { false };
    std::thread thread;

    void run (TaskThreads& tasks, const std::atomic<bool>& flag)
    {
        thread = std::thread ([this, &tasks, &flag] {
            calling = true;
            tasks.joinAll();
            sawFlag = flag.load();
            returned = true;
        });
    }
};
} // namespace

TEST (TaskThreads, ConcurrentJoinAllCallsBothWaitForASlowJob)
{
    TaskThreads tasks;
    Gate gate;
    std::atomic<bool> finished { false };
    tasks.start ([&] {
        gate.wait();
        finished = true;
    });

    Joiner first, second;
    first.run (tasks, finished);
    second.run (tasks, finished);
    waitUntil (first.calling);
    waitUntil (second.calling);
    settle();
    EXPECT_FALSE (first.returned);
    EXPECT_FALSE (second.returned);

    gate.release();
    first.thread.join();
    second.thread.join();
    EXPECT_TRUE (first.sawFlag);
    EXPECT_TRUE (second.sawFlag);
}

TEST (TaskThreads, JoinAllWaitsForAThreadBeingReapedByStart)
{
    TaskThreads tasks;
    Gate gate;
    std::atomic<bool> handedOver { false }, bodyDone { false }, gone { false };
    auto capture = std::make_shared<SlowRelease> (gate, gone);
    tasks.start ([&handedOver, &bodyDone, capture] {
        waitUntil (handedOver);
        bodyDone = true;
    });
    capture.reset(); // the job's copy is the last owner: released as its thread ends
    handedOver = true;
    waitUntil (bodyDone);
    settle();

    // start() joins finished threads first; this one ends only when the gate opens.
    std::atomic<bool> started { false };
    std::thread starter ([&] {
        tasks.start ([] {});
        started = true;
    });
    settle();

    Joiner joiner;
    joiner.run (tasks, gone);
    waitUntil (joiner.calling);
    settle();
    EXPECT_FALSE (joiner.returned);

    gate.release();
    starter.join();
    joiner.thread.join();
    EXPECT_TRUE (joiner.sawFlag);
    tasks.joinAll();
}

TEST (TaskThreads, JoinAllFromAJobWaitsForTheOthersButNotItself)
{
    TaskThreads tasks;
    Gate gate;
    std::atomic<bool> otherFinished { false }, sawOther { false }, jobReturned { false };
    tasks.start ([&] {
        gate.wait();
        otherFinished = true;
    });
    tasks.start ([&] {
        tasks.joinAll();
        sawOther = otherFinished.load();
        jobReturned = true;
    });
    settle();
    gate.release();
    waitUntil (jobReturned);
    EXPECT_TRUE (sawOther);
    tasks.joinAll(); // joins the job that called joinAll itself
}

TEST (TaskThreads, JoinAllAlsoJoinsJobsThatRunningJobsStart)
{
    TaskThreads tasks;
    Gate gate;
    std::atomic<bool> childDone { false };
    tasks.start ([&] {
        gate.wait();
        tasks.start ([&] { childDone = true; });
    });
    Joiner joiner;
    joiner.run (tasks, childDone);
    waitUntil (joiner.calling);
    gate.release();
    joiner.thread.join();
    EXPECT_TRUE (joiner.sawFlag);
}

TEST (TaskThreads, AnExceptionInAJobIsContained)
{
    TaskThreads tasks;
    std::atomic<bool> afterwards { false };
    tasks.start ([] { throw std::runtime_error ("job failed"); });
    tasks.start ([] { throw 7; });
    tasks.start ([&] { afterwards = true; });
    tasks.joinAll();
    EXPECT_TRUE (afterwards);
}
