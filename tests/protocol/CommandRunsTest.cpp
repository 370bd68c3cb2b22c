// Runs of one command from several threads, and a link that goes down under a full queue, through
// the queue, the virtual ports and the simulated device.
#include "protocol/link/VexoDevice.h"
#include "protocol/support/Constants.h"
#include "sim/SimulatedDevice.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

using strumwell::test::runMessageLoopUntil;

namespace
{
constexpr uint8_t M = manufacturerId;
constexpr uint8_t X = 0xFF;
constexpr int64_t counterId = 0x7A01; // request: tag; reply: tag and the device's counter
constexpr int64_t noticeId = 0x7A02;  // request only
const auto counterKey = SimulatedDevice::makerKey ({ 0x7A });

// Opens the ports when the poll finds the device; nothing else.
class CounterLink : public VexoDevice
{
public:
    explicit CounterLink (std::shared_ptr<VirtualMidiPorts> ports) : VexoDevice ({ "Simulated" }, std::move (ports), 20)
    {
        // The reply leaves three bytes open where the request leaves one: the echoed tag, then the
        // counter as two 7-bit halves, low half first, in the order the handler in SetUp writes
        // them.
        commandManager->registerCommand (Command ("Counter", counterId, SysExMessage ({ M, 0x00, 0x6E, 0x7A, X }, false, true),
                                                  SysExMessage ({ M, 0x00, 0x6E, 0x7B, X, X, X }, false, true), nullptr));
        commandManager->registerCommand (
            Command ("Notice", noticeId, SysExMessage ({ M, 0x00, 0x6E, 0x7C, X }, false, true), nullptr));
    }

    // Stops while this class still exists as such. Once this body has ended, a virtual call to
    // connect would no longer reach the override below.
    ~CounterLink() override { stop(); }

    void connect (std::function<void (bool)> done) override
    {
        VexoDevice::connect (done);
        // The result is just whether the ports are open once the base class's connect has
        // returned.
        done (midiManager->isOpen());
    }
};

CommandRequest counterQuery (uint8_t tag, uint32_t timeoutMs = 3000)
{
    CommandRequest r;
    r.id = counterId;
    r.params[0] = tag;
    r.timeoutMs = timeoutMs;
    return r;
}

// Tag and counter of a run's reply.
std::pair<uint8_t, int> readReply (const Command& run)
{
    const auto& reply = run.replies.at (0);
    // SysEx data bytes hold 7 bits, so the counter arrives in two. Counter 200 comes as 0x48 and
    // 0x01: 72 | (1 << 7) = 200. Bytes 0 to 3 are the fixed header.
    return { reply.getByte (4), reply.getByte (5) | (reply.getByte (6) << 7) };
}

struct CommandRunsTest : ::testing::Test
{
    void SetUp() override
    {
        // Every request gets the next counter; the device remembers which tag asked for which.
        device.setHandler (counterKey, [this] (const SimulatedDevice::Request& request) {
            // The tests read counter and askedBy from their own thread, so both sides take this
            // lock.
            std::lock_guard<std::mutex> guard (lock);
            const int n = ++counter;
            const uint8_t tag = request.body.at (4);
            askedBy[n] = tag;
            return SimulatedDevice::Replies { SimulatedDevice::sysEx (
                { M, 0x00, 0x6E, 0x7B, tag, (uint8_t) (n & 0x7F), (uint8_t) ((n >> 7) & 0x7F) }) };
        });
        device.plug();
        link.start();
        // A test may only begin once the poll has opened the ports, and that needs the message
        // loop to run here.
        ASSERT_TRUE (runMessageLoopUntil ([this] { return link.isConnected(); }, 3000));
    }

    // Declared before device and link because members are initialised in declaration order and
    // both of them are built from it.
    std::shared_ptr<VirtualMidiPorts> ports = std::make_shared<VirtualMidiPorts>();
    SimulatedDevice device { ports };
    CounterLink link { ports };
    std::mutex lock;
    int counter = 0;
    std::map<int, uint8_t> askedBy;
};
} // namespace

TEST_F (CommandRunsTest, EveryCallerReadsItsOwnRunsReply)
{
    constexpr int runs = 200;
    auto caller = [this] (uint8_t tag, std::vector<std::pair<uint8_t, int>>& seen) {
        for (int i = 0; i < runs; ++i)
            seen.push_back (readReply (*link.execute (counterQuery (tag))));
    };
    std::vector<std::pair<uint8_t, int>> first, second;
    // Each vector is filled by one thread and read only after the joins, so it needs no lock of
    // its own.
    std::thread a (caller, 1, std::ref (first));
    std::thread b (caller, 2, std::ref (second));
    a.join();
    b.join();

    std::lock_guard<std::mutex> guard (lock);
    for (const auto* seen : { &first, &second })
    {
        const uint8_t tag = seen == &first ? 1 : 2;
        ASSERT_EQ (seen->size(), (size_t) runs);
        int previous = 0;
        for (const auto& [replyTag, n] : *seen)
        {
            EXPECT_EQ (replyTag, tag) << "another caller's reply";
            // Compares with the device's own record, so a reply with the right tag but the other
            // caller's counter is caught too.
            EXPECT_EQ (askedBy[n], tag) << "reply " << n << " answered the other caller";
            // Both callers draw from one counter, so gaps are normal (one may see 1, 2, 4), but
            // within one caller the numbers must rise.
            EXPECT_GT (n, previous) << "a reply read twice or out of order";
            previous = n;
        }
    }
}

TEST_F (CommandRunsTest, CoalescedQueriesShareTheSentOnesResults)
{
    // The key includes tag 0, so the delay is meant for the blocker; the queries with tags 5 and 6
    // are answered without it.
    device.delayReplyTo (SimulatedDevice::makerKey ({ 0x7A, 0 }), 300); // holds the worker
    auto blocker = link.getCommandManager().enqueue (counterQuery (0));
    // The blocker must have reached the device before more is queued; only then are the next
    // queries sure to wait side by side behind it.
    ASSERT_TRUE (device.waitForReceived (1, 2000));

    auto same1 = link.getCommandManager().enqueue (counterQuery (5));
    auto same2 = link.getCommandManager().enqueue (counterQuery (5));
    auto other = link.getCommandManager().enqueue (counterQuery (6));
    for (auto* o : { &blocker, &same1, &same2, &other })
        ASSERT_EQ ((*o)->getFuture().get(), CommandState::Completed);

    ASSERT_NE (same1->getResult(), nullptr);
    EXPECT_EQ (same1->getResult(), same2->getResult()) << "the dropped query reports the sent one's run";
    EXPECT_EQ (readReply (*same2->getResult()).first, 5);
    EXPECT_EQ (readReply (*other->getResult()).first, 6);
    std::lock_guard<std::mutex> guard (lock);
    // Four requests were queued: the blocker, tag 5 twice and tag 6. The two fives merge into one,
    // which leaves 3.
    EXPECT_EQ (counter, 3) << "two equal neighbouring queries go out once, a different one goes out";
}

TEST_F (CommandRunsTest, DisconnectFailsEveryQueuedRequestAtOnce)
{
    device.dropReplyTo (SimulatedDevice::makerKey ({ 0x7A, 0 }));
    // With its reply dropped and a limit of 60 seconds, this request stays in flight for the whole
    // test unless the disconnect ends it.
    auto inFlight = link.getCommandManager().enqueue (counterQuery (0, 60000));
    ASSERT_TRUE (device.waitForReceived (1, 2000));

    std::vector<std::shared_ptr<CommandOutcome>> queued;
    for (int i = 0; i < 200; ++i)
    {
        // Tags run from 1 to 100 and then repeat, so none is 0, the tag whose reply is dropped.
        auto r = counterQuery ((uint8_t) (1 + i % 100), 60000);
        r.noCoalesce = true;
        queued.push_back (link.getCommandManager().enqueue (r));
    }

    // Taken before the disconnect, so the time the disconnect itself needs counts against the one
    // second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (1);
    link.disconnect();
    EXPECT_TRUE (link.getCommandManager().isQueueEmpty()) << "the disconnect empties the queue itself";
    for (const auto& outcome : queued)
        EXPECT_TRUE (outcome->isFulfilled()) << "a queued request outlived the disconnect";
    // Joins the list only now: the queued requests must be settled as soon as disconnect returns,
    // while the one in flight has until the deadline.
    queued.push_back (inFlight);
    for (size_t i = 0; i < queued.size(); ++i)
    {
        auto f = queued[i]->getFuture();
        ASSERT_EQ (f.wait_until (deadline), std::future_status::ready) << "request " << i << " still waits";
        EXPECT_EQ (f.get(), CommandState::Error) << i;
    }
}

TEST_F (CommandRunsTest, SendToAClosedPortFailsTheCommand)
{
    link.getMidiManager().close(); // the port is gone, the link does not know yet

    CommandRequest notice;
    notice.id = noticeId;
    // Covers both kinds of command: one that ends once it is sent, and one that would otherwise
    // wait 60 seconds for its reply.
    for (const auto& request : { notice, counterQuery (1, 60000) })
    {
        const auto started = std::chrono::steady_clock::now();
        try
        {
            link.execute (request);
            // Reached only if execute did not throw; FAIL also leaves the test body at once.
            FAIL() << "reported as sent";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE (std::string (e.what()).find (" - Error"), std::string::npos) << e.what();
        }
        // Half of the counter query's 60 seconds, so a failure that came from its timeout would
        // show here even though the exception text matched.
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (30)) << "waited out its limit";
    }
}
