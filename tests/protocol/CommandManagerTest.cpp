/*
 * Tests CommandManager against a pretend device. RecordingDelegate stores what the manager sends
 * and on which thread; the tests play the device's answers by calling handleIncomingMidiMessage
 * themselves. Most tests depend on one sequence: block() puts a command in flight that waits for
 * its reply, further requests then pile up in the ring, and release() delivers the reply so that
 * the worker goes on. Sends happen on other threads, so the tests wait on the delegate or on an
 * outcome's future before they look at the results.
 */
#include "protocol/link/CommandManager.h"
#include "protocol/support/Constants.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace
{
constexpr uint8_t M = manufacturerId;
// Marks a variable byte in a template. In a request it is filled from the parameters: command A
// with params[0] = 2 goes out ending in 2. In an expected message it matches differing values,
// such as the status codes 0 and 8.
constexpr uint8_t X = 0xFF;

// Takes the body alone; JUCE adds the F0 and F7 around it.
juce::MidiMessage sysEx (std::vector<uint8_t> body)
{
    return juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
}

// Records what the queue sends, and on which thread.
struct RecordingDelegate : CommandDelegate
{
    struct Sent
    {
        std::vector<uint8_t> body;
        std::thread::id thread;
    };

    // Called by the manager on whichever thread sends. The bytes are copied because the message is
    // only lent for the call.
    void sendMessage (const juce::MidiMessage& message) override
    {
        std::lock_guard<std::mutex> guard (lock);
        // JUCE returns the data without F0 and F7, so a recorded body compares directly with the
        // byte lists in the tests.
        const auto* data = message.getSysExData();
        sent.push_back ({ std::vector<uint8_t> (data, data + message.getSysExDataSize()), std::this_thread::get_id() });
        changed.notify_all();
        // The mutex is still held here. The callback must not call waitFor or snapshot, which
        // would lock it again on the same thread.
        if (onSend)
            onSend();
    }

    std::function<void()> onSend; // runs inside the send, as a device that answers at once

    // Waits for a total since the list was last cleared, not for new messages. Sends that came
    // before the call count, so none is missed; false means the time ran out.
    bool waitFor (size_t count, int ms = 2000)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::milliseconds (ms), [&] { return sent.size() >= count; });
    }

    // Returns a copy, so a test can look through it while the worker goes on sending.
    std::vector<Sent> snapshot()
    {
        std::lock_guard<std::mutex> guard (lock);
        return sent;
    }

    // Guards sent. A test that changes the list directly, as the coalescing one does, has to take
    // it too.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Sent> sent;
};

enum : int64_t
{
    blockerId = 1, // one request, one reply: holds the worker until the test answers
    aId = 2,       // request only: completes once sent
    bId = 3,
    stepId = 4,
    // Has a reply registered that no test delivers in time, so its requests end in a time-out.
    silentId = 5,
};

const std::vector<uint8_t> blockerRequest { M, 0x00, 0x6E, 0x10 };
const std::vector<uint8_t> blockerReply { M, 0x00, 0x6E, 0x11 };

struct CommandManagerTest : ::testing::Test
{
    void SetUp() override
    {
        manager = std::make_unique<CommandManager>();
        manager->addListener (&delegate);
        manager->registerCommand (Command ("Blocker", blockerId, SysExMessage (blockerRequest, false, true),
                                           SysExMessage (blockerReply, false, true), nullptr));
        // A and B have no reply registered. The last byte takes the request's params[0], so the
        // recorded bytes tell which request went out.
        manager->registerCommand (Command ("A", aId, SysExMessage ({ M, 0x00, 0x6E, 0x20, X }, false, true), nullptr));
        manager->registerCommand (Command ("B", bId, SysExMessage ({ M, 0x00, 0x6E, 0x21, X }, false, true), nullptr));
        // Two requests and one reply: the second request may leave only after the reply has come.
        manager->registerCommand (Command ("Step", stepId,
                                           { SysExMessage ({ M, 0x00, 0x6E, 0x30 }, false, true),
                                             SysExMessage ({ M, 0x00, 0x6E, 0x31 }, false, true) },
                                           { SysExMessage ({ M, 0x00, 0x6E, 0x32 }, false, true) }, nullptr));
        manager->registerCommand (Command ("Silent", silentId, SysExMessage ({ M, 0x00, 0x6E, 0x40 }, false, true),
                                           SysExMessage ({ M, 0x00, 0x6E, 0x41 }, false, true), nullptr));
    }

    void TearDown() override
    {
        // The destruction test has already reset the manager, hence the check. Otherwise the
        // delegate is taken off before the manager goes.
        if (manager != nullptr)
            manager->removeListener (&delegate);
        manager.reset();
    }

    // Occupies the worker so that later requests wait in the ring.
    std::shared_ptr<CommandOutcome> block()
    {
        // The reply must follow within this request's three seconds, or the blocker times out and
        // the worker is free too early.
        CommandRequest r;
        r.id = blockerId;
        r.timeoutMs = 3000;
        // Earlier sends may still be on record, so the wait is for one more than there were. On
        // return the blocker has left the ring and is in flight.
        const auto before = delegate.snapshot().size();
        auto outcome = manager->enqueue (r);
        EXPECT_TRUE (delegate.waitFor (before + 1));
        return outcome;
    }

    // Answers the blocker. With no command in flight the same message goes to the listeners, which
    // one test makes use of.
    void release() { manager->handleIncomingMidiMessage (nullptr, sysEx (blockerReply)); }

    // The tag becomes the variable byte of A or B. The key names the target whose older edits a
    // newer one may replace; noCoalesce keeps the request out of any merging.
    static CommandRequest request (int64_t id, uint8_t tag, std::optional<int64_t> key = {}, bool noCoalesce = false)
    {
        CommandRequest r;
        r.id = id;
        r.params[0] = tag;
        r.targetKey = key;
        r.noCoalesce = noCoalesce;
        return r;
    }

    // Declared before the manager and so destroyed after it: the manager never outlives the
    // delegate it sends to.
    RecordingDelegate delegate;
    std::unique_ptr<CommandManager> manager;
};
} // namespace

// Requests may merge only while they wait in the ring, so each case queues all of its requests
// behind a blocker and then compares what was really sent.
TEST_F (CommandManagerTest, CoalescesNeighboursOfOneIdAndTarget)
{
    struct Case
    {
        const char* name;
        std::vector<CommandRequest> requests;
        std::vector<std::vector<uint8_t>> sent; // after the blocker
    };
    const std::vector<uint8_t> a1 { M, 0x00, 0x6E, 0x20, 1 }, a2 { M, 0x00, 0x6E, 0x20, 2 },
        a3 { M, 0x00, 0x6E, 0x20, 3 }, a4 { M, 0x00, 0x6E, 0x20, 4 }, b2 { M, 0x00, 0x6E, 0x21, 2 };
    // Without a key, just a repeat of the same request merges: 1, 1, 1 sends 1, but 1, 2, 3 sends
    // all three. With a key the newer value wins and takes the later place: 1 and 3 for target 7,
    // 2 and 4 for target 8, sends 3, 4. A request without a key in between stops this, and a
    // marked request neither replaces nor is replaced.
    const std::vector<Case> cases {
        { "one query thrice", { request (aId, 1), request (aId, 1), request (aId, 1) }, { a1 } },
        { "three different queries", { request (aId, 1), request (aId, 2), request (aId, 3) }, { a1, a2, a3 } },
        { "one query thrice, first marked", { request (aId, 1, {}, true), request (aId, 1), request (aId, 1) },
          { a1, a1 } },
        { "edits of one target", { request (aId, 1, 7), request (aId, 2, 7), request (aId, 3, 7) }, { a3 } },
        { "ABA", { request (aId, 1), request (bId, 2), request (aId, 3) }, { a1, b2, a3 } },
        { "different targets", { request (aId, 1, 7), request (aId, 2, 8), request (aId, 3, 8) }, { a1, a3 } },
        { "target and none", { request (aId, 1), request (aId, 2, 8) }, { a1, a2 } },
        // Two knobs turned together queue two requests, each with its newest value, in the order
        // of their last changes.
        { "two targets alternating", { request (aId, 1, 7), request (aId, 2, 8), request (aId, 3, 7), request (aId, 4, 8) },
          { a3, a4 } },
        { "an edit never moves behind a later request without target",
          { request (aId, 1, 7), request (bId, 2), request (aId, 3, 7) }, { a1, b2, a3 } },
        { "marked edits all go out", { request (aId, 1, 7, true), request (aId, 2, 7) }, { a1, a2 } },
        { "a marked later edit replaces nothing", { request (aId, 1, 7), request (aId, 2, 7, true) }, { a1, a2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            std::lock_guard<std::mutex> guard (delegate.lock);
            // Makes the blocker of this case entry 0. The previous case's outcomes were all waited
            // for, so no late send of it can slip in.
            delegate.sent.clear();
        }
        // Without a busy worker the first request could be sent before the second is queued, and
        // the result would depend on timing.
        block();
        std::vector<std::shared_ptr<CommandOutcome>> outcomes;
        for (const auto& r : c.requests)
            outcomes.push_back (manager->enqueue (r));
        release();

        for (auto& o : outcomes)
        {
            auto f = o->getFuture();
            ASSERT_EQ (f.wait_for (std::chrono::seconds (2)), std::future_status::ready);
            EXPECT_EQ (f.get(), CommandState::Completed) << "a dropped request still reports its outcome";
            EXPECT_NE (o->getResult(), nullptr) << "a dropped request gets the results of the one sent";
        }
        // First and last share one result exactly when a single message served them all. With
        // edits 1, 2, 3 of one target both point to the run of 3; with two targets alternating,
        // the first ends with 3 and the last with 4.
        EXPECT_EQ (outcomes.front()->getResult() == outcomes.back()->getResult(), c.sent.size() == 1);
        const auto sent = delegate.snapshot();
        // One more than the case lists, for the blocker at index 0; the loop below skips it with i
        // + 1.
        ASSERT_EQ (sent.size(), c.sent.size() + 1);
        for (size_t i = 0; i < c.sent.size(); ++i)
            EXPECT_EQ (sent[i + 1].body, c.sent[i]) << i;
    }
}

TEST_F (CommandManagerTest, AfterATimeOutNothingGoesOutUntilTheDeviceAnswersAQuery)
{
    const std::vector<uint8_t> probeRequest { M, 0x00, 0x6E, 0x50 }, probeReply { M, 0x00, 0x6E, 0x51 };
    // The query has a reply of its own kind, so its answer can be told from the late reply to
    // Silent and from the blocker's.
    manager->setResyncQueries ({ Command ("Probe", 99, SysExMessage (probeRequest, false, true),
                                          SysExMessage (probeReply, false, true), nullptr) },
                               2000);
    CommandRequest silent;
    silent.id = silentId;
    silent.timeoutMs = 30;
    // Silent is sent, gets no reply and times out. Its request is entry 0 of the record.
    EXPECT_THROW (manager->enqueueAndWait (silent), std::runtime_error);
    // The caller's exception can arrive before the worker has set the flag, so this polls for up
    // to about half a second instead of checking once.
    for (int i = 0; i < 100 && ! manager->isResyncPending(); ++i) // the worker notes it right after
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_TRUE (manager->isResyncPending());

    CommandRequest r;
    r.id = blockerId;
    r.timeoutMs = 3000;
    auto outcome = manager->enqueue (r);
    // Two sends are Silent's and the probe. The blocker is queued but held back.
    ASSERT_TRUE (delegate.waitFor (2));
    EXPECT_EQ (delegate.snapshot()[1].body, probeRequest) << "the query goes first";
    // The late answer, and an answer of the queued command's kind, complete nothing now.
    manager->handleIncomingMidiMessage (nullptr, sysEx ({ M, 0x00, 0x6E, 0x41 }));
    release();
    // Nothing is expected to happen, so there is no event to wait for. The pause gives a wrong
    // completion or send time to show up.
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_FALSE (outcome->isFulfilled());
    EXPECT_EQ (delegate.snapshot().size(), 2u);

    manager->handleIncomingMidiMessage (nullptr, sysEx (probeReply));
    // The probe's reply ends the hold, and the queued blocker follows as the third send.
    ASSERT_TRUE (delegate.waitFor (3));
    EXPECT_EQ (delegate.snapshot()[2].body, blockerRequest);
    EXPECT_FALSE (manager->isResyncPending());
    // The same reply that was ignored above now counts, because the blocker is really in flight.
    release();
    EXPECT_EQ (outcome->getFuture().get(), CommandState::Completed);
}

TEST_F (CommandManagerTest, AnErrorStatusIsTheAnswerOfTheRunWaitingForSomethingElse)
{
    manager->addErrorStatusForm (SysExMessage ({ M, 0x00, 0x6E, 0x00, X }, false, true),
                                 [] (const SysExMessage& status) -> std::optional<std::string> {
                                     // Counted from the manufacturer byte at 0, index 4 is the
                                     // variable byte of the form. Code 0 returns nullopt and so is
                                     // no error; code 8 gives the text "bad 8", which ends up in
                                     // the exception.
                                     const auto code = status.getByte (4);
                                     if (code == 0)
                                         return std::nullopt;
                                     return "bad " + std::to_string (code);
                                 });
    CommandRequest r;
    r.id = blockerId;
    r.timeoutMs = 5000;
    // The answers need a thread of their own because enqueueAndWait blocks this one.
    std::thread device ([this] {
        // A status sent before the blocker is out would find no run waiting for it.
        ASSERT_TRUE (delegate.waitFor (1));
        manager->handleIncomingMidiMessage (nullptr, sysEx ({ M, 0x00, 0x6E, 0x00, 0 })); // all is well: not the answer
        manager->handleIncomingMidiMessage (nullptr, sysEx ({ M, 0x00, 0x6E, 0x00, 8 }));
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ (strumwell::test::thrownText ([&] { manager->enqueueAndWait (r); }),
               "ERROR executing command : Blocker - Error - bad 8");
    // Well under the request's limit of five seconds, so it was the status that ended the wait and
    // not a time-out.
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (2));
    device.join();
}

TEST_F (CommandManagerTest, AReportArrivingWhileARequestOnlyRunIsSentGoesToTheListeners)
{
    manager->addErrorStatusForm (SysExMessage ({ M, 0x00, 0x6E, 0x00, X }, false, true),
                                 [] (const SysExMessage& status) -> std::optional<std::string> {
                                     if (status.getByte (4) == 0)
                                         return std::nullopt;
                                     return "bad";
                                 });
    // Atomic because the listener is reached from inside the send, on the manager's thread, while
    // this thread reads the count.
    std::atomic<int> reports { 0 };
    // Listens for the same bytes as the status form above. That makes the two compete, and the
    // count shows that the status was not used up as an answer to the run.
    manager->registerListener (Command ("Respondence", 100, std::vector<SysExMessage> {},
                                        { SysExMessage ({ M, 0x00, 0x6E, 0x00, X }, false, true) },
                                        [&] (Command&, bool) { ++reports; return false; }));
    // The device reports a failed operation before the send of the request that started it returns.
    delegate.onSend = [this] { manager->handleIncomingMidiMessage (nullptr, sysEx ({ M, 0x00, 0x6E, 0x00, 8 })); };
    CommandRequest r;
    r.id = aId;
    r.timeoutMs = 2000;
    // A expects no reply, so a status arriving during its send must not turn the run into an
    // error.
    const auto run = manager->enqueueAndWait (r);
    EXPECT_EQ (run->getStatus(), CommandState::Completed) << "it asked for no answer";
    delegate.onSend = nullptr;
    EXPECT_EQ (reports, 1) << "the report reached its listener";
}

// An unknown id is the caller's mistake and throws from enqueue itself. A full queue is different:
// there enqueue returns an outcome that has already failed.
TEST_F (CommandManagerTest, UnknownIdThrowsAndQueuesNothing)
{
    CommandRequest r;
    r.id = 9999;
    try
    {
        manager->enqueue (r);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "ERROR enqueuing: unknown command - 9999");
    }
    EXPECT_THROW (manager->enqueueAndWait (r), std::runtime_error);
    EXPECT_TRUE (manager->isQueueEmpty());
    EXPECT_EQ (manager->getLastError(), "ERROR enqueuing: unknown command - 9999");
}

TEST_F (CommandManagerTest, QueuedRequestsLeaveRoomForAwaitedOnes)
{
    block();
    // The ring holds ringSize - 1 requests at once. Plain enqueue may fill it up to the reserve,
    // and the rest is kept for callers that wait. The blocker takes no slot, as it is already in
    // flight.
    constexpr size_t queuedRoom = CommandManager::ringSize - 1 - CommandManager::awaitedReserve;
    for (size_t i = 0; i < queuedRoom; ++i)
    {
        // The mask keeps the tag a valid 7-bit data byte, so tags repeat: 0 and 128 both give 0.
        // Marking the requests keeps such equal ones from merging and leaving slots free.
        auto outcome = manager->enqueue (request (aId, (uint8_t) (i & 0x7F), {}, true));
        ASSERT_FALSE (outcome->isFulfilled()) << i;
    }

    auto lost = manager->enqueue (request (aId, 1));
    // The refusal comes as a finished outcome and not as an exception, so the future below is
    // ready at once.
    ASSERT_TRUE (lost->isFulfilled());
    EXPECT_EQ (lost->getFuture().get(), CommandState::Error);
    EXPECT_EQ (manager->getLastError(), "ERROR enqueuing: queue full - A");

    // A caller that waits still gets in, behind everything queued before it.
    std::atomic<bool> done { false };
    std::thread waiter ([&] {
        auto waiting = request (aId, 0x7F);
        // Has to cover the pause below and the sending of the whole queue ahead of it.
        waiting.timeoutMs = 10000;
        EXPECT_NO_THROW (manager->enqueueAndWait (waiting));
        done = true;
    });
    // Gives the waiter time to get into the ring. It cannot finish before release(), since the
    // worker is held.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (done.load());
    release();
    waiter.join();
    const auto sent = delegate.snapshot();
    // The blocker, the queued requests and the waiter. The refused request was never sent.
    ASSERT_EQ (sent.size(), queuedRoom + 2);
    EXPECT_EQ (sent.back().body, (std::vector<uint8_t> { M, 0x00, 0x6E, 0x20, 0x7F })) << "it went out last";

    // Awaited requests fill the reserve too; only a truly full ring refuses them.
    block();
    std::vector<std::shared_ptr<CommandOutcome>> queued;
    for (size_t i = 0; i < queuedRoom; ++i)
        queued.push_back (manager->enqueue (request (aId, (uint8_t) (i & 0x7F), {}, true)));
    std::vector<std::thread> waiters;
    std::atomic<int> refused { 0 };
    // One caller more than the reserve has slots. Which of them is refused depends on the order in
    // which the threads arrive, so only the number is checked.
    for (size_t i = 0; i < CommandManager::awaitedReserve + 1; ++i)
        waiters.emplace_back ([&, i] {
            auto r = request (aId, (uint8_t) i, {}, true);
            r.timeoutMs = 10000;
            try
            {
                manager->enqueueAndWait (r);
            }
            catch (const std::runtime_error&)
            {
                ++refused;
            }
        });
    // Stops as soon as one caller is refused. The worker stays blocked meanwhile, so no slot
    // becomes free for the surplus one.
    for (int i = 0; i < 500 && refused.load() == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_EQ (refused.load(), 1);
    release();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ (refused.load(), 1) << "only the one that found no slot at all";
}

// The text must come from the request's own outcome. A completed earlier run of the same command
// would otherwise show up as the reason for a later time-out.
TEST_F (CommandManagerTest, ErrorTextNamesTheRequestsOwnOutcome)
{
    auto done = request (aId, 1);
    EXPECT_NO_THROW (manager->enqueueAndWait (done)); // the command's last status is now Completed

    block();
    auto late = request (aId, 2);
    // The blocker holds the worker for longer than these 20 ms, so this request times out without
    // having been in flight.
    late.timeoutMs = 20; // runs out while still in the ring
    try
    {
        manager->enqueueAndWait (late);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "ERROR executing command : A - Timeout");
    }
    // Frees the worker, so that Silent below is sent and times out while waiting for its reply:
    // the other way to run out of time.
    release();

    CommandRequest silent;
    silent.id = silentId;
    silent.timeoutMs = 20;
    try
    {
        manager->enqueueAndWait (silent);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "ERROR executing command : Silent - Timeout");
    }
}

TEST_F (CommandManagerTest, StepwiseFollowUpLeavesOnAnotherThread)
{
    CommandRequest r;
    r.id = stepId;
    r.timeoutMs = 2000;
    auto outcome = manager->enqueue (r);
    ASSERT_TRUE (delegate.waitFor (1));
    EXPECT_EQ (delegate.snapshot().size(), 1u) << "a step-wise command waits for a reply before its next request";

    // This thread plays the MIDI callback here, so its id is the one the follow-up must not be
    // sent from.
    manager->handleIncomingMidiMessage (nullptr, sysEx ({ M, 0x00, 0x6E, 0x32 }));
    ASSERT_TRUE (delegate.waitFor (2));
    const auto sent = delegate.snapshot();
    EXPECT_EQ (sent[1].body, (std::vector<uint8_t> { M, 0x00, 0x6E, 0x31 }));
    EXPECT_NE (sent[1].thread, std::this_thread::get_id()) << "never sent inside the MIDI callback";
    // The follow-up does not come from the thread that sent the first request either.
    EXPECT_NE (sent[1].thread, sent[0].thread);

    auto f = outcome->getFuture();
    // No further reply is delivered: Step has the one, so it completes once its second request is
    // out.
    ASSERT_EQ (f.wait_for (std::chrono::seconds (2)), std::future_status::ready);
    EXPECT_EQ (f.get(), CommandState::Completed);
}

TEST_F (CommandManagerTest, MessageReachesInFlightCommandThenFirstMatchingListenerOnly)
{
    std::atomic<int> first { 0 }, second { 0 }, clock { 0 }, third { 0 };
    const SysExMessage note ({ M, 0x00, 0x6E, 0x50, X }, false, true);
    // First and Second wait for the same bytes and differ in order of registration, which decides
    // who gets the message.
    manager->registerListener (Command ("First", 100, std::vector<SysExMessage> {}, { note },
                                        [&] (Command&, bool) { ++first; return false; }));
    manager->registerListener (Command ("Second", 101, std::vector<SysExMessage> {}, { note },
                                        [&] (Command&, bool) { ++second; return false; }));
    // Asks for exactly the clock byte, so a count of 0 means that the manager holds the clock back
    // and not that nothing matched.
    manager->registerListener (Command ("Clock", 102, std::vector<SysExMessage> {},
                                        { SysExMessage ({ 0xF8 }, false, false) },
                                        [&] (Command&, bool) { ++clock; return false; }));
    // Waits for the blocker's reply, to show whether the command in flight or a listener gets it.
    manager->registerListener (Command ("Third", 103, std::vector<SysExMessage> {},
                                        { SysExMessage (blockerReply, false, true) },
                                        [&] (Command&, bool) { ++third; return false; }));

    manager->handleIncomingMidiMessage (nullptr, sysEx ({ M, 0x00, 0x6E, 0x50, 0x01 }));
    manager->handleIncomingMidiMessage (nullptr, sysEx ({ M, 0x00, 0x6E, 0x50, 0x02 }));
    manager->handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiClock());
    EXPECT_EQ (first, 2);
    EXPECT_EQ (second, 0);
    EXPECT_EQ (clock, 0) << "MIDI clock reaches nobody";

    // The command in flight sees its reply before any listener.
    auto outcome = block();
    // The clock must not pass for a reply to the command in flight either.
    manager->handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiClock());
    EXPECT_FALSE (outcome->isFulfilled());
    release();
    EXPECT_EQ (outcome->getFuture().get(), CommandState::Completed);
    EXPECT_EQ (third, 0) << "the command in flight took its reply";
    // The blocker has completed, so the same reply now finds no command and falls through to
    // Third.
    release();
    EXPECT_EQ (third, 1) << "with nothing in flight the listener gets it";
    EXPECT_EQ (first, 2);
}

TEST_F (CommandManagerTest, DestructionFailsEveryPendingRequest)
{
    // Covers both places a request can be in when the manager goes: one in flight and three in the
    // ring, marked so that they stay three.
    auto inFlight = block();
    std::vector<std::shared_ptr<CommandOutcome>> queued;
    for (uint8_t i = 0; i < 3; ++i)
        queued.push_back (manager->enqueue (request (aId, i, {}, true)));

    manager->removeListener (&delegate);
    // The outcomes are shared with the test, so they can still be read after the manager is gone.
    manager.reset();

    // Checked before get(), which would block for good on an outcome that nobody fulfils any more.
    ASSERT_TRUE (inFlight->isFulfilled());
    EXPECT_EQ (inFlight->getFuture().get(), CommandState::Error) << "released, not left to time out";
    for (auto& o : queued)
    {
        ASSERT_TRUE (o->isFulfilled());
        EXPECT_EQ (o->getFuture().get(), CommandState::Error);
    }
}

TEST_F (CommandManagerTest, ReusedRequestGetsAFreshOutcome)
{
    auto r = request (aId, 1);
    auto first = manager->enqueue (r);
    // enqueue also stores the outcome in the caller's request, so the object still carries the
    // finished one when it is used again.
    EXPECT_EQ (first, r.outcome);
    EXPECT_EQ (first->getFuture().get(), CommandState::Completed);
    auto second = manager->enqueue (r);
    // Had the old outcome been kept, the second caller would see it as completed before anything
    // was sent.
    EXPECT_NE (second, first);
    EXPECT_EQ (second->getFuture().get(), CommandState::Completed);
}

TEST (CommandOutcome, ALongRunOfReplacedRequestsEndsWithTheLastOneFlat)
{
    // Each new request takes over the one it replaced and all that one had taken over: however
    // long a burst, ending it is one pass, not a recursion as deep as the burst.
    constexpr int burst = 200000;
    std::vector<std::shared_ptr<CommandOutcome>> all { std::make_shared<CommandOutcome>() };
    for (int i = 1; i < burst; ++i)
    {
        all.push_back (std::make_shared<CommandOutcome>());
        // The new outcome is already in the vector, so size() - 2 is the one before it. This
        // builds a chain in which each outcome takes over its predecessor.
        all.back()->absorb (all[all.size() - 2]);
    }
    // Fulfilling the last one has to reach the whole chain; the loop below samples entry 0 and
    // entry 100000.
    EXPECT_TRUE (all.back()->fulfil (CommandState::Completed));
    for (const auto& o : { all.front(), all[burst / 2] })
    {
        ASSERT_TRUE (o->isFulfilled());
        EXPECT_EQ (o->getFuture().get(), CommandState::Completed);
    }
    all.clear(); // and letting them go recurses no deeper

    auto done = std::make_shared<CommandOutcome>();
    done->fulfil (CommandState::Error);
    auto late = std::make_shared<CommandOutcome>();
    // The outcome taking over has already ended with Error, so there is no later fulfil to pass
    // on. absorb itself has to end the late one with the same state, or its get() below would
    // never return.
    done->absorb (late);
    EXPECT_EQ (late->getFuture().get(), CommandState::Error) << "taken over after the end: ends at once";
}
