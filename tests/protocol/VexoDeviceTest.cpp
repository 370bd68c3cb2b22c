/*
 * Runs a device link against a simulated device over virtual MIDI ports, from plugging in to
 * stopping. A timer polls the ports and starts connect on a thread of its own, which in turn needs
 * the message thread, so the tests keep the message loop running while they wait for a state.
 * TestLink overrides connect, disconnect and setState to choose how a connection goes and to
 * record what happened. The recorded lists are shared between threads and guarded by a lock, while
 * the counters are atomic.
 */
#include "protocol/support/Constants.h"
#include "protocol/link/VexoDevice.h"
#include "sim/SimulatedDevice.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using strumwell::test::runMessageLoopUntil;

namespace
{
// A short poll lets the tests wait for several polls cheaply: 8 * 20 ms is 160 ms.
constexpr int pollMs = 20;
constexpr int64_t identityId = 0x6;
constexpr int64_t enterAsyncId = 0x52;

// The condition is never true, so the message loop runs for the full time. Used to show that
// something does not happen.
void pump (int ms)
{
    runMessageLoopUntil ([] { return false; }, ms);
}

// A device link that identifies the device when it connects, the way the controller does.
class TestLink : public VexoDevice
{
public:
    enum class Connect
    {
        Identify,   // open, run "Identity", report the result
        GiveUp,     // open, then return without a result
        WaitForStop // block until stop, then go on as Identify
    };

    explicit TestLink (std::shared_ptr<VirtualMidiPorts> ports, Connect how = Connect::Identify)
        : VexoDevice ({ "Simulated" }, std::move (ports), pollMs), mode (how)
    {
        commandManager->registerCommand (Command ("Identity", identityId, sysExTemplates[1], sysExTemplates[2],
                                                  [this] (Command& c, bool afterReply) {
                                                      // The id is the four bytes at body positions 5 to 8,
                                                      // highest byte first. It is read only when
                                                      // afterReply is set, as otherwise there is no reply
                                                      // to decode.
                                                      uint32_t cursor = 5;
                                                      if (afterReply)
                                                          deviceId = c.replies[0].readUint32BE (cursor);
                                                      return false;
                                                  }));
        commandManager->registerCommand (Command ("Enter Async mode", enterAsyncId, sysExTemplates[3], sysExTemplates[0],
                                                  [this] (Command& c, bool afterReply) {
                                                      // replyIndex is one past the reply just received,
                                                      // hence the - 1. Byte 4 of that reply is the status
                                                      // the tests compare.
                                                      if (afterReply)
                                                          lastStatus = c.replies[c.replyIndex - 1].getByte (4);
                                                      return false;
                                                  }));
    }

    // Stops while this class is still whole. In the base destructor the lock and lists would be
    // gone and the overrides no longer reached, although the connect thread could still be using
    // them.
    ~TestLink() override { stop(); }

    // Runs on the connect thread and reports through done at most once; GiveUp returns without
    // reporting at all.
    void connect (std::function<void (bool)> done) override
    {
        ++connects;
        if (mode == Connect::WaitForStop)
        {
            enteredConnect = true;
            // Bounded to 5000 waits of at least 1 ms, so a stop that never comes cannot hang the
            // test run.
            for (int i = 0; i < 5000 && ! stopping; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        VexoDevice::connect (done);
        if (mode == Connect::GiveUp)
            return;
        if (! midiManager->isOpen())
        {
            done (false);
            return;
        }
        CommandRequest identify;
        identify.id = identityId;
        identify.timeoutMs = 1000;
        // execute throws when the command fails, for example on a timeout. Here that becomes a
        // negative result instead of an exception leaving the thread.
        try
        {
            execute (identify);
            done (true);
        }
        catch (const std::exception&)
        {
            done (false);
        }
    }

    void disconnect() override
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            // Recorded before the base class changes the state, so the list tells from which state
            // each disconnect began.
            statesAtDisconnect.push_back (getState());
        }
        VexoDevice::disconnect();
    }

    void setState (DeviceState s) override
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            // Sees states that go through this virtual method. A state stored directly is not
            // noted, which is how the unplug test tells the two apart. The lock is released before
            // the base class runs.
            notified.push_back (s);
        }
        VexoDevice::setState (s);
    }

    bool wasNotified (DeviceState s)
    {
        std::lock_guard<std::mutex> guard (lock);
        return std::find (notified.begin(), notified.end(), s) != notified.end();
    }

    bool disconnectedFrom (DeviceState s)
    {
        std::lock_guard<std::mutex> guard (lock);
        return std::find (statesAtDisconnect.begin(), statesAtDisconnect.end(), s) != statesAtDisconnect.end();
    }

    Connect mode;
    std::atomic<int> connects { 0 };
    std::atomic<bool> enteredConnect { false };
    std::atomic<uint32_t> deviceId { 0 };
    std::atomic<int> lastStatus { -1 };
    std::mutex lock;
    std::vector<DeviceState> notified, statesAtDisconnect;
};

struct VexoDeviceTest : ::testing::Test
{
    // Declared before device, whose initializer uses it. Link and simulated device must share the
    // same ports to find each other.
    std::shared_ptr<VirtualMidiPorts> ports = std::make_shared<VirtualMidiPorts>();
    SimulatedDevice device { ports };

    // Waits by running the message loop; simply sleeping here would hold up the poll and the
    // connection being waited for.
    bool reaches (VexoDevice& link, DeviceState s, int ms = 3000)
    {
        return runMessageLoopUntil ([&] { return link.getState() == s; }, ms);
    }
};
} // namespace

TEST_F (VexoDeviceTest, CommandRoundTripThroughQueuePortsAndDevice)
{
    device.plug();
    TestLink link (ports);
    link.start();
    ASSERT_TRUE (reaches (link, DeviceState::Connected));
    EXPECT_EQ (link.deviceId, 0x6E001000u);

    CommandRequest request;
    request.id = enterAsyncId;
    request.timeoutMs = 1000;
    link.execute (request);
    EXPECT_EQ (link.lastStatus, 0);
    EXPECT_TRUE (device.isAsyncMode());

    // With the reply dropped, the command runs into its 50 ms limit and the error names it.
    device.dropReplyTo (SimulatedDevice::makerKey ({ 0x52 }));
    request.timeoutMs = 50;
    try
    {
        link.execute (request);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "ERROR executing command : Enter Async mode - Timeout");
    }

    // Removes the dropped reply first, so that the status set next is actually delivered.
    device.clearFaults();
    device.answerWithStatus (SimulatedDevice::makerKey ({ 0x52 }), 8);
    request.timeoutMs = 1000;
    link.execute (request);
    // A status other than 0 reaches the handler as a normal reply and does not make execute throw.
    EXPECT_EQ (link.lastStatus, 8);

    // Queued without waiting: still reaches the device while connected.
    const auto before = device.receivedCount();
    link.enqueue (request);
    EXPECT_TRUE (device.waitForReceived (before + 1, 1000));
}

TEST_F (VexoDeviceTest, PollFollowsUnplugAndReplug)
{
    device.plug();
    TestLink link (ports);
    link.start();
    ASSERT_TRUE (reaches (link, DeviceState::Connected));

    device.unplug();
    ASSERT_TRUE (reaches (link, DeviceState::Disconnected));
    EXPECT_TRUE (link.disconnectedFrom (DeviceState::Unloading));
    EXPECT_FALSE (link.wasNotified (DeviceState::Unloading)) << "Unloading is stored without a notification";
    EXPECT_FALSE (link.getMidiManager().isOpen());

    device.plug();
    ASSERT_TRUE (reaches (link, DeviceState::Connected));
    // One connect per plug-in: polls made while connected did not start another.
    EXPECT_EQ (link.connects, 2);
}

TEST_F (VexoDeviceTest, UserDisconnectHoldsUntilUnplugOrResume)
{
    device.plug();
    TestLink link (ports);
    link.start();
    ASSERT_TRUE (reaches (link, DeviceState::Connected));

    link.disconnect();
    EXPECT_EQ (link.getState(), DeviceState::Disconnected);
    // Eight poll periods with the device still attached, enough for an unwanted reconnect to show.
    pump (8 * pollMs);
    EXPECT_EQ (link.getState(), DeviceState::Disconnected) << "no reconnect while the device stays attached";
    EXPECT_EQ (link.connects, 1);

    link.resumeAutoConnect();
    ASSERT_TRUE (reaches (link, DeviceState::Connected));
    EXPECT_EQ (link.connects, 2);

    link.disconnect();
    device.unplug();
    // After a user disconnect the state is already Disconnected, so Offline is what shows that the
    // poll noticed the unplug. That also lifts the hold, and the replug connects by itself.
    ASSERT_TRUE (reaches (link, DeviceState::Offline));
    device.plug();
    ASSERT_TRUE (reaches (link, DeviceState::Connected));
    EXPECT_EQ (link.connects, 3);
}

TEST_F (VexoDeviceTest, EnqueueWhileOfflineIsDropped)
{
    device.plug();
    TestLink link (ports);
    CommandRequest request;
    request.id = enterAsyncId;
    // The link was never started, so it is offline although the device is plugged in. The request
    // is neither queued for later nor sent.
    link.enqueue (request);
    EXPECT_TRUE (link.getCommandManager().isQueueEmpty());
    EXPECT_FALSE (device.waitForReceived (1, 30));
}

TEST_F (VexoDeviceTest, LongStateBlocksThePollAndAConnectWithoutResultResumesIt)
{
    device.plug();
    TestLink link (ports, TestLink::Connect::GiveUp);
    link.start();
    // GiveUp returns without calling done, so the state stays at Loading.
    ASSERT_TRUE (reaches (link, DeviceState::Loading));

    device.unplug();
    pump (8 * pollMs);
    EXPECT_EQ (link.getState(), DeviceState::Loading) << "a long operation owns the link";
    EXPECT_EQ (link.connects, 1);

    // Once the state leaves the long-operation set, a replugged device is noticed again.
    link.setState (DeviceState::Error);
    device.plug();
    // Watches the number of attempts rather than the state, since GiveUp never reports a
    // connection.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return link.connects >= 2; }, 3000));
}

TEST_F (VexoDeviceTest, StopDuringSlowConnectIsClean)
{
    device.plug();
    {
        TestLink link (ports, TestLink::Connect::WaitForStop);
        link.start();
        // Makes sure connect is inside its waiting loop, so stop really meets a connection in
        // progress. The loop then ends and connect carries on to report a late result.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return link.enteredConnect.load(); }, 2000));
        link.stop();
        EXPECT_NE (link.getState(), DeviceState::Connected);
        EXPECT_NE (link.getState(), DeviceState::Error) << "a result after stop changes nothing";
        EXPECT_FALSE (link.getMidiManager().isOpen());
        EXPECT_FALSE (link.isTimerRunning());
    }
    {
        // The connect thread waits for the message thread, which is busy destroying the link.
        TestLink link (ports, TestLink::Connect::GiveUp);
        link.start(); // the first check runs here and starts the connect thread
        // Sleeping keeps the message loop from running, so the connect thread's request is still
        // waiting when the link is destroyed at the end of the scope.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    // Runs the message loop once more, giving a request left behind by the destroyed link the
    // chance to show itself.
    pump (30); // the abandoned open must not run
}
