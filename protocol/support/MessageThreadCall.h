#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// Runs a function on the JUCE message thread and waits for it, like
// MessageManager::callFunctionOnMessageThread, except that cancel() releases every waiter. An owner
// that lives on the message thread can therefore stop and join a thread that is waiting here.
class MessageThreadCall
{
public:
    MessageThreadCall();
    // Cancels, then waits for a function that is running on another thread.
    ~MessageThreadCall();

    MessageThreadCall (const MessageThreadCall&) = delete;
    MessageThreadCall& operator= (const MessageThreadCall&) = delete;

    // True when fn ran. False when cancelled first: then fn has not run and never will.
    bool run (std::function<void()> fn);

    // Releases the waiters; later calls to run return false at once. Returns when no function is running.
    void cancel();

private:
    struct State
    {
        std::mutex lock;
        std::condition_variable changed;
        bool cancelled = false;
        int running = 0;
    };
    std::shared_ptr<State> state;
};
