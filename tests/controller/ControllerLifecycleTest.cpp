/*
 * Covers how a controller comes up, starts, announces its state and goes. Singleton construction
 * is tried in a child process, while the other tests build controllers of their own through a rig.
 * Announcements reach delegates on other threads, so the tests drain them before they count. The
 * shutdown tests hold a thread in a wait with a 60-second limit and destroy the controller
 * meanwhile; destruction has to end that wait and finish the thread before it returns.
 */
#include "controller/core/SW.h"
#include "support/ControllerRig.h"
#include "support/RecordingDelegate.h"
#include "support/SlowDelegate.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>
#include <unistd.h>

using strumwell::test::ControllerRig;
using strumwell::test::RecordingDelegate;
using strumwell::test::SlowDelegate;
using strumwell::test::runMessageLoopUntil;

namespace
{
// The virtual ports, counting how often the port names are listed (once per presence check).
class CountingPorts : public MidiPortProvider
{
public:
    explicit CountingPorts (std::shared_ptr<VirtualMidiPorts> p) : ports (std::move (p)) {}
    std::vector<std::string> getInputNames() override
    {
        ++listings;
        return ports->getInputNames();
    }
    std::vector<std::string> getOutputNames() override { return ports->getOutputNames(); }
    std::unique_ptr<InputPort> openInput (const std::string& name, juce::MidiInputCallback* callback) override
    {
        return ports->openInput (name, callback);
    }
    std::unique_ptr<OutputPort> openOutput (const std::string& name) override { return ports->openOutput (name); }

    std::atomic<int> listings { 0 };

private:
    std::shared_ptr<VirtualMidiPorts> ports;
};

} // namespace

TEST (ControllerLifecycle, TheFirstCallsFromTwoThreadsBuildOneController)
{
    // The instance is process-wide, so the body runs in a child process; the threadsafe style
    // starts the test binary afresh there, without threads or an instance left by other tests.
    // Exit code 3 means the first configure was refused, 1 that the two threads got no instance or
    // different ones, 2 that configure was still accepted after construction, and 0 that all held.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            auto ports = std::make_shared<VirtualMidiPorts>();
            SW::Options options;
            options.ports = ports;
            if (! SW::configure (options))
                _exit (3);
            SW* first = nullptr;
            SW* second = nullptr;
            std::thread a ([&] { first = SW::getInstance(); });
            std::thread b ([&] { second = SW::getInstance(); });
            a.join();
            b.join();
            const bool lateRefused = ! SW::configure (options);
            _exit (first != nullptr && first == second && first == SW::getInstance() ? (lateRefused ? 0 : 2) : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST (ControllerLifecycle, AFreshControllerKnowsNoDevice)
{
    ControllerRig rig;
    auto& sw = rig.controller();
    EXPECT_EQ (sw.getDeviceId(), 0u);
    EXPECT_EQ (sw.getEmulatedModelId(), 255);
    // Minus one, because 0 would be the first patch of the list. With no valid index there is no
    // editing patch, hence the null pointer expected below.
    EXPECT_EQ (sw.getEditingPatchIndex(), -1);
    EXPECT_EQ (sw.getPatchBank().preselectedPatch, -1);
    EXPECT_EQ (sw.getEditingPatch(), nullptr);
    EXPECT_EQ (sw.getModelName(), "---");
    EXPECT_EQ (sw.getState(), DeviceState::Offline);
    EXPECT_EQ (sw.getBypassEffect().name, "Bypass");
    EXPECT_EQ (sw.getBypassEffect().id, 0u);
    EXPECT_EQ (sw.getInvalidEffect().name, "Invalid");
    EXPECT_EQ (sw.getInvalidEffect().id, 0xFFFFFFFFu);
    EXPECT_TRUE (rig.device().getReceived().empty()) << "construction sends nothing";
}

TEST (ControllerLifecycle, ASecondStartStartsNoSecondPoll)
{
    auto virtualPorts = std::make_shared<VirtualMidiPorts>();
    auto counting = std::make_shared<CountingPorts> (virtualPorts);
    ControllerRig rig;
    auto options = rig.controllerOptions();
    options.ports = counting;
    // A minute between polls keeps the timer out of the 50 ms watched below, so one more listing
    // would have to come from a repeated start.
    options.pollIntervalMs = 60000;
    SW sw (options);

    EXPECT_FALSE (sw.start());
    const int afterFirst = counting->listings.load();
    EXPECT_GE (afterFirst, 1) << "the first presence check ran";
    EXPECT_FALSE (sw.start());
    sw.setState (DeviceState::Connected);
    EXPECT_TRUE (sw.start());
    // The condition is never met, so the loop runs its full 50 ms and a check posted by the second
    // or third start would get its turn.
    runMessageLoopUntil ([] { return false; }, 50);
    EXPECT_EQ (counting->listings.load(), afterFirst);
}

TEST (ControllerLifecycle, StartOffTheMessageThreadPostsTheFirstCheck)
{
    ControllerRig rig;
    auto& sw = rig.controller();
    sw.setMidiPortNames ({ rig.device().getConfig().portName });
    bool result = true;
    std::thread notifier ([&] { result = sw.start(); }); // returns without the message thread
    // The message loop stands still during this join, so a start() that waited for it would hang
    // here. The join also makes the plain bool readable without a lock.
    notifier.join();
    EXPECT_FALSE (result);
    // The posted check finds the device and starts connecting: it opens the ports and asks.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return rig.device().receivedCount() > 0; }));
}

TEST (ControllerLifecycle, StateChangesWhileDisabledOrStoppingReachNobody)
{
    ControllerRig rig;
    auto& sw = rig.controller();
    RecordingDelegate delegate;
    sw.addListener (&delegate);

    sw.setEnabled (false);
    sw.setState (DeviceState::Error);
    EXPECT_EQ (sw.getState(), DeviceState::Error);
    // Drained before counting: without it, a count of 0 might just mean that an announcement was
    // still on its way.
    sw.waitForAsyncCalls();
    EXPECT_EQ (delegate.count ("state"), 0);

    sw.setEnabled (true);
    sw.setState (DeviceState::Connected);
    EXPECT_TRUE (delegate.waitFor ("state"));

    sw.stop();
    sw.setState (DeviceState::Error);
    EXPECT_EQ (sw.getState(), DeviceState::Error);
    sw.waitForAsyncCalls();
    // Still the one from the enabled stage: the state is stored after stop(), but not announced.
    EXPECT_EQ (delegate.count ("state"), 1);
    sw.removeListener (&delegate);
}

TEST (ControllerLifecycle, GoesCleanlyWhileADelegateAndAControllerThreadStillRun)
{
    ControllerRig rig;
    auto& sw = rig.controller();
    SlowDelegate slow;
    RecordingDelegate removed;
    sw.addListener (&slow);
    sw.addListener (&removed);
    rig.device().dropReplyTo (SimulatedDevice::makerKey ({ 0x52 }));
    ASSERT_TRUE (rig.openLink()); // Connected: both delegates are told on threads of their own
    ASSERT_TRUE (slow.waitEntered());

    sw.removeListener (&removed);
    const auto toldBeforeRemoval = removed.events();

    std::mutex lock;
    std::condition_variable changed;
    bool commandEnded = false;
    std::string commandText;
    sw.runOnControllerThread ([&] {
        CommandRequest request;
        request.id = 0x52; // unanswered: this thread waits in the command
        request.timeoutMs = 60000;
        std::string text;
        try
        {
            sw.execute (request);
        }
        catch (const std::exception& e)
        {
            text = e.what();
        }
        std::lock_guard<std::mutex> guard (lock);
        commandText = text;
        commandEnded = true;
        changed.notify_all();
    });
    ASSERT_TRUE (rig.device().waitForReceived (1, 5000));

    // Lets the delegate go once destruction has ended the command: until then both still run.
    std::thread releaser ([&] {
        // This needs a thread of its own because destroyController() blocks the test thread until
        // the slow delegate returns. The 30-second cap releases the delegate even if the command
        // has not ended by then, so a failure does not leave it held for ever.
        std::unique_lock<std::mutex> guard (lock);
        changed.wait_for (guard, std::chrono::seconds (30), [&] { return commandEnded; });
        slow.release();
    });
    rig.destroyController();
    releaser.join();

    EXPECT_EQ (commandText, "ERROR executing command : Enter Async mode - Error") << "failed by the shutdown, not by its limit";
    EXPECT_EQ (removed.events(), toldBeforeRemoval) << "nothing reaches a delegate after its removal";
    EXPECT_EQ (slow.count ("state"), 1) << "nothing announced while stopping";
}

TEST (ControllerLifecycle, GoingReleasesAThreadWaitingForTheDevicesCompletion)
{
    ControllerRig rig;
    auto& sw = rig.controller();
    std::atomic<bool> failed { false };
    sw.runOnControllerThread ([&] {
        sw.armCompletion();
        try
        {
            sw.waitForCompletion ("All Initialize timed out!", 60000);
        }
        catch (const std::runtime_error&)
        {
            failed = true;
        }
    });
    rig.destroyController(); // does not wait out the operation's limit
    // Read straight after destruction, without a join, so destruction itself must have waited for
    // the controller thread.
    EXPECT_TRUE (failed.load());
}
