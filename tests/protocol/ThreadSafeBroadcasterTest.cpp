/*
 * Checks a listener list that can be notified on the calling thread or on other threads while it
 * is being changed. Listeners are plain pointers to counters on the test's stack, so asynchronous
 * calls have to be waited for before those counters are read or go out of scope. The tests cover
 * order and duplicates, switching notifications off, changes made from inside a callback, and the
 * promise that removal waits for a running call.
 */
#include "protocol/link/ThreadSafeBroadcaster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace
{
struct Listener
{
    // Atomic because asynchronous notifications increment it on other threads while the test
    // thread may read it.
    std::atomic<int> calls { 0 };
};

using Broadcaster = ThreadSafeBroadcaster<Listener*>;

void count (Listener*& l)
{
    ++l->calls;
}
} // namespace

TEST (ThreadSafeBroadcaster, AddAndRemoveKeepOneEntryInOrder)
{
    Broadcaster b;
    Listener one, two, three;
    EXPECT_TRUE (b.addListener (&one));
    EXPECT_FALSE (b.addListener (&one));
    EXPECT_TRUE (b.addListener (&two));
    EXPECT_TRUE (b.addListener (&three));
    // Taking out the middle entry shows that removal keeps the order of the rest.
    EXPECT_TRUE (b.removeListener (&two));
    EXPECT_FALSE (b.removeListener (&two));
    EXPECT_EQ (b.getListeners(), (std::vector<Listener*> { &one, &three }));

    std::vector<Listener*> order;
    b.call ([&] (Listener*& l) { order.push_back (l); });
    EXPECT_EQ (order, (std::vector<Listener*> { &one, &three }));

    order.clear();
    b.callFirst ([&] (Listener*& l) { order.push_back (l); });
    EXPECT_EQ (order, (std::vector<Listener*> { &one }));
}

TEST (ThreadSafeBroadcaster, DisabledNotifiesNobody)
{
    Broadcaster b;
    Listener one, two;
    b.addListener (&one);
    b.addListener (&two);

    b.setEnabled (false);
    b.call (count);
    b.callFirst (count);
    b.callAsync (count);
    // Waiting first gives a wrongly started asynchronous call time to be counted before the check
    // for zero.
    b.waitForAsyncCalls();
    EXPECT_EQ (one.calls + two.calls, 0);

    b.setEnabled (true);
    b.call (count);
    b.callAsync (count);
    b.waitForAsyncCalls();
    // One synchronous and one asynchronous notification make two.
    EXPECT_EQ (one.calls, 2);
    EXPECT_EQ (two.calls, 2);
}

TEST (ThreadSafeBroadcaster, ListenersMayChangeTheListDuringACall)
{
    Broadcaster b;
    Listener self, other, late;
    b.addListener (&self);
    b.addListener (&other);

    // The first listener removes itself and the second, and adds a third: no deadlock,
    // the removed one is not called, the added one waits for the next notification.
    b.call ([&] (Listener*& l) {
        ++l->calls;
        if (l == &self)
        {
            b.removeListener (&self);
            b.removeListener (&other);
            b.addListener (&late);
        }
    });
    EXPECT_EQ (self.calls, 1);
    EXPECT_EQ (other.calls, 0);
    EXPECT_EQ (late.calls, 0);

    b.callAsync ([&] (Listener*& l) {
        ++l->calls;
        // The listener removes itself from inside its own asynchronous call. Removal normally
        // waits for a running call, so waiting for this one would never end.
        b.removeListener (l);
    });
    b.waitForAsyncCalls();
    EXPECT_EQ (late.calls, 1);
    EXPECT_TRUE (b.getListeners().empty());
}

TEST (ThreadSafeBroadcaster, RemoveWaitsForARunningCallAndNoneStartsAfter)
{
    Broadcaster b;
    Listener slow;
    b.addListener (&slow);

    // entered tells the test that the callback is running, and release keeps it there. A promise
    // can be set once, which is enough because the list has a single listener.
    std::promise<void> entered, release;
    auto releaseFuture = release.get_future().share();
    b.callAsync ([&] (Listener*& l) {
        ++l->calls;
        entered.set_value();
        releaseFuture.wait();
    });
    entered.get_future().wait();

    std::atomic<bool> removed { false };
    std::thread remover ([&] {
        b.removeListener (&slow);
        removed = true;
    });
    // Gives the remover time to return too early. A slow start of that thread can hide a fault but
    // cannot make the test fail.
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_FALSE (removed) << "removeListener returned while the listener was still being called";

    release.set_value();
    remover.join();
    EXPECT_TRUE (removed);

    // The count stays at 1 because neither kind of notification reaches the removed listener.
    b.call (count);
    b.callAsync (count);
    b.waitForAsyncCalls();
    EXPECT_EQ (slow.calls, 1);
}

TEST (ThreadSafeBroadcaster, AsyncCallsRunOnTheirOwnThreads)
{
    Broadcaster b;
    // Constructed at its final size: the atomic member makes a Listener impossible to move, and
    // the broadcaster holds pointers to the elements.
    std::vector<Listener> listeners (8);
    for (auto& l : listeners)
        b.addListener (&l);

    std::mutex lock;
    std::vector<std::thread::id> threads;
    for (int round = 0; round < 20; ++round)
        b.callAsync ([&] (Listener*& l) {
            ++l->calls;
            // Callbacks for different listeners may run at the same time, so appending to the
            // shared vector needs the lock.
            std::lock_guard<std::mutex> g (lock);
            threads.push_back (std::this_thread::get_id());
        });
    // After this no callback uses the counters, the lock or the vector, so they can be read
    // without locking.
    b.waitForAsyncCalls();

    for (auto& l : listeners)
        EXPECT_EQ (l.calls, 20);
    EXPECT_EQ (std::count (threads.begin(), threads.end(), std::this_thread::get_id()), 0);
}
