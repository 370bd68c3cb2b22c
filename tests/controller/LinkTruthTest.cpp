// The device link under faults and load, through the port seam and the simulated device: late
// replies, stray dumps, knob bursts on a slow link, stalled sends and error statuses.
#include "controller/core/SW.h"
#include "controller/link/ConnectFixture.h"
#include "sim/patches/DevicePatches.h"
#include "support/PatchMemoryRig.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using strumwell::test::ConnectFixture;
using strumwell::test::PatchMemoryRig;
using strumwell::test::runMessageLoopUntil;

namespace
{
using Clock = std::chrono::steady_clock;
using Step = StepFaults::Step;

constexpr int64_t enterAsyncId = 0x52;
constexpr int64_t patchInfoId = 0x44;
constexpr int64_t patchWriteId = 0x45;
constexpr int64_t identityId = 0x6;

#ifdef STRUMWELL_SANITIZED_BUILD
// Fewer rounds for the sanitized build, where the same work takes longer.
constexpr int bursts = 5;
#else
constexpr int bursts = 30;
#endif

// Sets only the id and the time-out; all other fields keep their defaults, and a caller that needs
// more adds it to the copy.
CommandRequest requestOf (int64_t id, uint32_t timeoutMs)
{
    CommandRequest r;
    r.id = id;
    r.timeoutMs = timeoutMs;
    return r;
}

// The last value the device received for each (target, parameter) of a parameter edit.
std::map<std::pair<int, int>, uint32_t> lastEdits (SimulatedDevice& device)
{
    // Messages are walked in the order of arrival, so a later edit overwrites an earlier one with
    // the same key.
    std::map<std::pair<int, int>, uint32_t> last;
    for (const auto& m : device.getReceived())
    {
        // The value ends at byte 12, so a message needs 13 bytes before it may be read.
        if (! m.isSysEx() || m.getSysExDataSize() < 13)
            continue;
        const auto* b = m.getSysExData();
        if (b[3] != 0x64 || (b[4] != 0x03 && b[4] != 0x20))
            continue;
        uint32_t value = 0;
        // Five 7-bit groups, lowest first. 999 arrives as 0x67, 0x07 and three zeros: 103 + 7 *
        // 128.
        for (int g = 0; g < 5; ++g)
            value |= (uint32_t) (b[8 + g] & 0x7F) << (7 * g);
        last[{ b[6], b[7] }] = value;
    }
    return last;
}
} // namespace

TEST (LinkTruth, ALateStatusAfterATimeOutNeverAnswersTheNextCommand)
{
    PatchMemoryRig rig;
    rig.loadPatches();
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        // Marks patch 1 alone, so the write has exactly one patch to send and its refusal cannot
        // be hidden by another.
        for (auto& patch : rig.sw().getPatchList())
            patch.needsWrite = patch.number == 1;
    }
    // "Enter Async mode" times out; its (good) status comes while the write waits for its own.
    rig.device().delayReplyTo (SimulatedDevice::makerKey ({ 0x52 }), 600);
    // Gives up after 200 ms while the reply is held back for 600, so a good status arrives about
    // 400 ms into the next command. Taken for the write's own reply, it would make the refused
    // write look done.
    EXPECT_THROW (rig.sw().execute (requestOf (enterAsyncId, 200)), std::runtime_error);
    rig.device().getPatches().faults.set (Step::PatchData, { 8, false, false }, 1); // the write is refused

    CommandRequest write = requestOf (patchWriteId, 5000);
    write.callerFlag = true;
    write.callerNumber = 0;
    EXPECT_THROW (rig.sw().execute (write), std::runtime_error) << "a refused write reported as done";
    EXPECT_TRUE (rig.memory().getWrittenSlots().empty());
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_TRUE (rig.sw().getPatchList()[1].needsWrite) << "the refused patch stays marked";
}

TEST (LinkTruth, AStrayDumpDuringTheLoadNeverTakesAnotherSlotsPlace)
{
    PatchMemoryRig::Layout layout;
    layout.count = 10;
    PatchMemoryRig rig (layout);
    auto ports = rig.controllerRig().ports();
    juce::MidiMessage dumpOfSlot7;
    std::atomic<int> dumps { 0 };
    // The counter goes up only for dumps, as it stands last in the condition. Slots are loaded in
    // order from 0, so the dump that finds it at 7 is that of slot 7.
    ports->setObserver ([&] (bool toHost, const juce::MidiMessage& m) {
        if (toHost && m.isSysEx() && m.getSysExDataSize() > 4 && m.getSysExData()[3] == 0x45 && dumps++ == 7)
            dumpOfSlot7 = m;
    });
    rig.loadPatches();
    ports->setObserver ({});
    // Ten dumps mean that the eighth went by and was kept for the injection below.
    ASSERT_GE (dumps.load(), 10);

    // While slot 4's load waits, the device's dump of slot 7 arrives (a late or unasked reply).
    auto& seam = rig.controllerRig().seam();
    std::atomic<int> loads { 0 };
    // The fifth load request is the one for slot 4. The foreign dump is injected from within the
    // send, so it is there before the device's own answer.
    seam.setSendHook ([&] (const juce::MidiMessage& m) {
        if (m.isSysEx() && m.getSysExDataSize() > 4 && m.getSysExData()[3] == 0x46 && loads++ == 4)
            seam.inject (dumpOfSlot7);
    });
    rig.sw().loadAllPatches();
    seam.setSendHook ({});

    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    const auto& list = rig.sw().getPatchList();
    ASSERT_EQ (list.size(), 10u);
    for (int n = 0; n < 10; ++n)
    {
        EXPECT_EQ (list[(size_t) n].number, n);
        // Had the stray dump been accepted for slot 4, that entry would be named "Patch 7".
        EXPECT_EQ (list[(size_t) n].name, "Patch " + std::to_string (n)) << n;
    }
}

TEST (LinkTruth, KnobBurstsOnASlowLinkEndOnTheLastValues)
{
    PatchMemoryRig rig;
    rig.loadPatches();
    rig.controllerRig().seam().slowSends (1.0, 100000.0); // the modelled USB link

    // Awaited requests go on the whole time and are never refused.
    std::atomic<bool> stop { false };
    std::atomic<int> refused { 0 }, answered { 0 };
    // Runs beside the knob changes until it is told to stop. A failed command throws, and the
    // exception has to be caught in here, since one that leaves a thread ends the process.
    std::thread waiter ([&] {
        while (! stop)
        {
            try
            {
                rig.sw().execute (requestOf (patchInfoId, 5000));
                ++answered;
            }
            catch (const std::exception&)
            {
                ++refused;
            }
        }
    });

    // An odd number, so with two knobs the last change, at i = 2000, goes to the first knob and
    // the one before it to the second.
    constexpr int changes = 2001;
    for (int burst = 0; burst < bursts; ++burst)
    {
        SCOPED_TRACE (burst);
        const bool twoKnobs = burst % 2 == 1;
        int lastA = 0, lastB = 0;
        for (int i = 0; i < changes; ++i)
        {
            // The shift by 7 gives each burst its own final values, so what an earlier burst left
            // on the device cannot satisfy the check. Burst 1 ends on 7 for the first knob and 6
            // for the second.
            const int value = (burst * 7 + i) % 1000;
            if (twoKnobs && i % 2 == 1)
            {
                rig.sw().setUnitParam (2, 1, value);
                lastB = value;
            }
            else
            {
                rig.sw().setUnitParam (1, 0, value);
                lastA = value;
            }
        }
        // The device sees the parameter index raised by 2: index 0 of unit 1 arrives as { 1, 2 }
        // and index 1 of unit 2 as { 2, 3 }. The second knob counts only in bursts that used it.
        const auto holds = [&] {
            const auto last = lastEdits (rig.device());
            const auto a = last.find ({ 1, 2 }), b = last.find ({ 2, 3 });
            return a != last.end() && (int) a->second == lastA
                   && (! twoKnobs || (b != last.end() && (int) b->second == lastB));
        };
        // The message loop has to run for the edits to go out. A failure here does not leave the
        // test, so the thread below is still joined.
        EXPECT_TRUE (runMessageLoopUntil (holds, 10000)) << "the device does not hold the knobs' last values";
    }
    // The thread uses the rig and the counters, so it must have ended before the totals are read
    // and the rig is destroyed.
    stop = true;
    waiter.join();
    EXPECT_EQ (refused.load(), 0);
    EXPECT_GT (answered.load(), 0);
    EXPECT_LE (rig.sw().getCommandManager().getErrors().size(), ErrorReporter::keptLines);
}

TEST (LinkTruth, AStalledSendHoldsUpNeitherTheDisconnectNorItsCaller)
{
    PatchMemoryRig rig;
    auto& seam = rig.controllerRig().seam();
    seam.stallSends();
    std::atomic<bool> failed { false };
    // Stays at -1 for as long as the caller is held, and is set on success as well as on failure.
    std::atomic<int64_t> releasedAfterMs { -1 };
    const auto started = Clock::now();
    std::thread caller ([&] {
        try
        {
            // The long time-out makes sure that a release within the next seconds is due to the
            // disconnect and not to the command giving up.
            rig.sw().execute (requestOf (identityId, 20000));
        }
        catch (const std::exception&)
        {
            failed = true;
        }
        releasedAfterMs = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - started).count();
    });
    ASSERT_TRUE (seam.waitForStalledSend (3000));

    const auto before = Clock::now();
    // The qualified name calls the base class version directly, without virtual dispatch.
    rig.sw().VexoDevice::disconnect();
    EXPECT_LT (Clock::now() - before, std::chrono::seconds (1));
    EXPECT_FALSE (rig.sw().getMidiManager().isOpen());
    for (int i = 0; i < 100 && releasedAfterMs < 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_TRUE (failed.load());
    EXPECT_GE (releasedAfterMs.load(), 0) << "the caller still waits for the stalled send";

    // The send is let go only after the checks, so it cannot be what freed the caller.
    seam.releaseSends();
    caller.join();
}

TEST (LinkTruth, AnErrorStatusOnAConnectStepFailsTheConnectAtOnce)
{
    struct Case
    {
        const char* step;
        std::vector<uint8_t> key;
    };
    // The identity request is a universal message and is keyed without the maker's header; the
    // other steps are keyed by their command bytes.
    const std::vector<Case> cases {
        { "Identity", { 0x7E, 0x06, 0x01 } },
        { "Patch Info", SimulatedDevice::makerKey ({ 0x44 }) },
        { "Patch Load", SimulatedDevice::makerKey ({ 0x46 }) },
        { "FFS InfoRead", SimulatedDevice::makerKey ({ 0x60, 0x11 }) },
        { "FX Product Info", SimulatedDevice::makerKey ({ 0x64, 0x11 }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        ConnectFixture f (DeviceProfile::ordinary());
        // The faulty answer must be in place before the connect starts, as the steps run on their
        // own from then on. Each step gets a new fixture, so only one of them fails at a time.
        f.device().answerWithStatus (c.key, 8);
        f.startServer();
        const auto started = Clock::now();
        ASSERT_TRUE (f.startAndWaitFor (DeviceState::Error));
        // The limit lies below the time-out, which tells a connect that failed on the status from
        // one that waited for a good answer.
        EXPECT_LT (Clock::now() - started, std::chrono::milliseconds (4500)) << "it waited for the time-out";
        // The message names the failing step and carries the text for status 8, so a failure at a
        // different step does not pass.
        EXPECT_TRUE (f.logged (std::string ("Connect failed: ERROR executing command : ") + c.step
                               + " - Error - Error: CRC32 isn't correct"));
        EXPECT_FALSE (f.logged ("------------ CONNECTED -------------"));
    }
}
