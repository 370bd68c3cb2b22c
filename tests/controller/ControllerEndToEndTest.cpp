/*
 * Takes one controller through a whole session on a single rig, so each stage builds on the state
 * the earlier ones left. The test thread pumps the message loop while the link opens, runs four
 * commands whose answers are read back through the getters, then arms and awaits a completion. For
 * the ending, a delegate callback and an unanswered command are both held open, and destruction
 * has to end the command before the callback can return.
 */
#include "controller/core/SW.h"
#include "protocol/effects/DeviceEffectGeneration.h"
#include "support/ControllerRig.h"
#include "support/RecordingDelegate.h"
#include "support/RecordingListener.h"
#include "support/SlowDelegate.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace strumwell::test;

// The controller against the simulated device and the fixture server: the server's lists name
// the device's ports, the poll finds and opens them, the general commands fill the records, a
// long operation's end is awaited, and the controller goes while its threads still run.
TEST (ControllerEndToEnd, IdentifiesTheDeviceWaitsForItAndGoesCleanly)
{
    ControllerRig::Settings settings;
    settings.device.firmware = "2.10";
    ControllerRig rig (settings);
    auto& sw = rig.controller();
    auto& device = rig.device();
    {
        auto values = device.getRecord().get();
        values.systemVersion = "2.11";
        values.presetVersion = "1.02";
        values.panelVersion = "1.00";
        values.effectSupport.generationBits = 0x6;
        values.effectSupport.versions[0] = 0x21;
        values.effectSupport.versions[63] = 0xC4;
        values.patchSupport = { 0x1, 0x3, {}, 9 };
        device.getRecord().set (values);
    }

    SlowDelegate slow;
    RecordingDelegate delegate;
    sw.addListener (&delegate);

    RecordingListener listener;
    rig.connection().addListener (&listener);
    rig.connection().Start();
    ASSERT_TRUE (listener.waitFor ("serverInfo", 1, 20000));

    // False because the device is not connected yet. The ports open later, while the message loop
    // runs, so the test pumps it for up to 10 seconds.
    EXPECT_FALSE (sw.start());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return sw.getMidiManager().isOpen(); }, 10000));
    EXPECT_TRUE (delegate.waitFor ("state")) << "connecting is announced";

    for (int64_t id : { 0x6, 0x55, 0x48, 0xF00006 })
        rig.run (id);
    EXPECT_EQ (sw.getDeviceId(), 0x6E001000u);
    EXPECT_EQ (sw.getModelName(), "TRX-5");
    EXPECT_EQ (sw.getFirmwareVersion(), "2.11");
    EXPECT_EQ (sw.getPresetVersion(), "1.02");
    const auto effect = sw.getEffectSupport();
    EXPECT_EQ (effect.versions[0], 0x21);
    EXPECT_EQ (effect.versions[63], 0xC4);
    EXPECT_EQ (DeviceEffectGeneration::get(), 2);
    EXPECT_EQ (sw.getPatchSupport().level, 9);
    EXPECT_FALSE (sw.isEmbedded());
    EXPECT_TRUE (delegate.waitFor ("info", 2));

    device.completeAfter (SimulatedDevice::makerKey ({ 0x5A }), 0, 30);
    // Armed before the command is queued, so that a completion arriving quickly finds the wait
    // already prepared.
    sw.armCompletion();
    CommandRequest initialize;
    initialize.id = 0x5A;
    sw.enqueue (initialize);
    EXPECT_TRUE (sw.waitForCompletion ("All Initialize timed out!", 20000));

    // Going while a delegate is still being told and a controller thread waits in a command.
    sw.removeListener (&delegate);
    sw.addListener (&slow);
    sw.setState (DeviceState::Connected);
    ASSERT_TRUE (slow.waitEntered());
    device.dropReplyTo (SimulatedDevice::makerKey ({ 0x53 }));
    std::atomic<bool> commandEnded { false };
    // Counted before the command is started: one message more shows that it reached the device and
    // now waits for an answer that was dropped.
    const auto before = device.receivedCount();
    sw.runOnControllerThread ([&] {
        CommandRequest exitAsync;
        exitAsync.id = 0x53;
        exitAsync.timeoutMs = 60000;
        try
        {
            sw.execute (exitAsync);
        }
        catch (const std::exception&)
        {
        }
        // Set before the release, so the slow delegate goes on only after the command has ended.
        // Destruction therefore has to fail the command first; waiting for the delegate first
        // would block both.
        commandEnded = true;
        slow.release();
    });
    ASSERT_TRUE (device.waitForReceived (before + 1, 5000));
    rig.destroyController();
    EXPECT_TRUE (commandEnded.load());

    rig.connection().Stop();
    rig.connection().removeListener (&listener);
}
