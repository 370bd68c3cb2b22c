#include "controller/core/SW.h"
#include "protocol/support/Constants.h"
#include "support/ControllerRig.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using strumwell::test::ControllerRig;
using strumwell::test::thrownText;

namespace
{
constexpr int64_t respondenceId = 0x0;
constexpr int64_t allInitializeId = 0x5A;
const char* const timedOut = "All Initialize timed out!";

// The device's status message as the "Respondence" listener takes it, handed to its handler.
void deliverStatus (SW& sw, uint8_t status)
{
    Command respondence = *sw.getCommandManager().findCommand (respondenceId);
    const std::vector<uint8_t> body { manufacturerId, 0x00, 0x6E, 0x00, status };
    ASSERT_TRUE (respondence.replies[0].matchAndCapture (body.data(), body.size()));
    respondence.replyIndex = 1;
    ASSERT_TRUE (sw.commandReceived (respondence, true));
}
} // namespace

TEST (Completion, ASignalBeforeTheWaitCountsOnceOnly)
{
    ControllerRig rig;
    auto& sw = rig.controller();
    sw.armCompletion();
    deliverStatus (sw, 0);
    deliverStatus (sw, 0); // a second message while the flag is set changes nothing
    EXPECT_TRUE (sw.waitForCompletion (timedOut, 40000));

    EXPECT_EQ (thrownText ([&] { sw.waitForCompletion (timedOut, 30); }), timedOut);
    EXPECT_EQ (sw.getLastError(), timedOut);
}

TEST (Completion, FailsAtOnceWithoutAnEventOrWithoutATimeLimit)
{
    ControllerRig rig;
    auto& sw = rig.controller();
    deliverStatus (sw, 0); // nothing armed: nothing to signal
    EXPECT_EQ (thrownText ([&] { sw.waitForCompletion ("Emulation Model Send timed out!", 40000); }),
               "Emulation Model Send timed out!");

    sw.armCompletion();
    EXPECT_EQ (thrownText ([&] { sw.waitForCompletion (timedOut, 0); }), timedOut);
    EXPECT_EQ (thrownText ([&] { sw.waitForCompletion (timedOut, -5); }), timedOut);
}

TEST (Completion, TheDevicesStatusMessageReleasesTheWait)
{
    ControllerRig rig;
    ASSERT_TRUE (rig.openLink());
    auto& sw = rig.controller();
    rig.device().completeAfter (SimulatedDevice::makerKey ({ 0x5A }), 0, 50);

    sw.armCompletion();
    CommandRequest request;
    request.id = allInitializeId;
    sw.enqueue (request);
    EXPECT_TRUE (sw.waitForCompletion (timedOut, 20000));
}

TEST (Completion, AFailureTheDeviceReportsIsNotDone)
{
    ControllerRig rig;
    ASSERT_TRUE (rig.openLink());
    auto& sw = rig.controller();
    rig.device().completeAfter (SimulatedDevice::makerKey ({ 0x5A }), 8, 0);

    sw.armCompletion();
    CommandRequest request;
    request.id = allInitializeId;
    sw.enqueue (request);
    const auto text = thrownText ([&] { sw.waitForCompletion (timedOut, 20000); });
    EXPECT_EQ (text.rfind (std::string (timedOut) + " - ", 0), 0u) << text;
    EXPECT_GT (text.size(), std::string (timedOut).size() + 3) << "the device's status text follows";
}

TEST (Completion, ArmingAgainLeavesAWaiterItsOwnEvent)
{
    ControllerRig rig;
    auto& sw = rig.controller();
    sw.armCompletion();
    std::atomic<int> result { -1 };
    std::thread waiter ([&] {
        try
        {
            result = sw.waitForCompletion (timedOut, 300) ? 1 : 0;
        }
        catch (const std::exception&)
        {
            result = 0;
        }
    });
    // Arming replaces the event while the waiter may hold the old one: the old one stays alive,
    // and the next status message goes to the new one.
    sw.armCompletion();
    deliverStatus (sw, 0);
    waiter.join(); // ends by its limit at the latest, on a live event
    EXPECT_NE (result.load(), -1);
}
