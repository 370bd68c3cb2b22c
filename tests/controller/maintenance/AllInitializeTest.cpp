/*
 * Drives AllInitialize on a controller linked to a simulated device and checks the end state, the
 * commands that reached the device, the patch list and which backup files survive. InitFixture
 * gives the device a factory set of three patches and plants two backup files; a test then
 * connects, which ends by clearing the device's request log, and starts the reset, so the log
 * holds just what followed the connect. Meanwhile a StateRecorder polls the controller's state
 * from its own thread. That thread reads the controller, so it has to be stopped before the
 * controller is destroyed.
 */
#include "controller/link/ConnectFixture.h"

#include "online/Cache.h"
#include "support/PatchBlockBuilder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using strumwell::test::ConnectFixture;
using strumwell::test::PatchBlockBuilder;
using strumwell::test::runMessageLoopUntil;

namespace
{
using Names = std::vector<std::string>;

// The states the controller goes through, sampled every millisecond on a thread of its own
// (the delegates hear of them later, when a state may have passed already).
class StateRecorder
{
public:
    explicit StateRecorder (SW& c) : sw (c), sampler ([this] { run(); }) {}
    ~StateRecorder() { stop(); }
    // May be called more than once: after the first join the thread is no longer joinable, so the
    // destructor's call following an earlier stop() does nothing more.
    void stop()
    {
        done = true;
        if (sampler.joinable())
            sampler.join();
    }
    // Returns a copy made under the lock, because the sampler may append, and so reallocate, while
    // a test reads.
    std::vector<DeviceState> get() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return states;
    }

private:
    void run()
    {
        while (! done)
        {
            // Read before the lock is taken, so a slow getState() does not hold up get().
            const auto now = sw.getState();
            {
                std::lock_guard<std::mutex> guard (lock);
                // Equal samples in a row collapse into one entry: Loading, Loading, Connected is
                // kept as Loading, Connected. A state that comes back later gets a new entry. One
                // that lasts less than a sampling interval can be missed.
                if (states.empty() || states.back() != now)
                    states.push_back (now);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    SW& sw;
    mutable std::mutex lock;
    std::vector<DeviceState> states;
    // Set by the stopping thread and read by the sampler, hence atomic.
    std::atomic<bool> done { false };
    // Has to stay the last member: members are constructed in declaration order, and the thread
    // uses the mutex, the vector and the flag as soon as it starts.
    std::thread sampler;
};

// True when wanted is a subsequence of all, so other names may lie between. With all = A, X, B the
// list A, B passes, while B, A fails because the search for A starts after B. An empty wanted list
// passes.
bool inOrder (const Names& all, const Names& wanted)
{
    auto it = all.begin();
    for (const auto& w : wanted)
    {
        it = std::find (it, all.end(), w);
        if (it == all.end())
            return false;
        // Moves past the match, so a name listed twice in wanted needs two occurrences.
        ++it;
    }
    return true;
}

struct InitFixture : ConnectFixture
{
    InitFixture (DeviceProfile p, strumwell::test::ControllerRig::Settings settings = {})
        : ConnectFixture (std::move (p), settings), recorder (sw())
    {
        DeviceFactoryReset::FactorySet set;
        set.layout = device().getPatches().memory.getLayout();
        // Sets the factory layout to the three blocks supplied below, the same three that
        // factoryPatches expects.
        set.layout.count = 3;
        for (int i = 0; i < 3; ++i)
        {
            const auto block = PatchBlockBuilder::standard().name ("Factory " + std::to_string (i)).build();
            const auto* data = static_cast<const uint8_t*> (block.getData());
            set.blocks.emplace_back (data, data + block.getSize());
        }
        set.irSlots = { { "Factory A", true }, { "Factory B", true } };
        set.factoryIrCount = 2;
        device().getFactoryReset().setFactorySet (set);
        // Two files with the same name prefix under different content types: the reset of a device
        // that is not embedded is expected to delete the first and leave the second.
        marker = Cache::GetFile ("_Emulation_Backup_Test", Cache::ContentType::AppData);
        userBackup = Cache::GetFile ("_Emulation_Backup_VX-10", Cache::ContentType::PatchBackup);
        for (auto* f : { &marker, &userBackup })
        {
            // The folder may not exist yet, and the write needs it.
            f->getParentDirectory().createDirectory();
            f->replaceWithText ("backup");
        }
    }
    ~InitFixture()
    {
        recorder.stop();
        marker.deleteFile();
        userBackup.deleteFile();
    }

    void connect()
    {
        startServer();
        ASSERT_TRUE (startAndWaitFor (DeviceState::Connected));
        // On an emulating device the connect goes on with a sub check after Connected is reached.
        // Its request has to arrive before the log is cleared, or it would count as part of the
        // reset. For other devices the second half is true at once.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return received ("Emulation Model Sub Check") > 0 || ! isEmulating(); }));
        runMessageLoopUntil ([] { return false; }, 100); // the connect's queued requests go out
        device().clearReceived();
    }

    // The id alone does not settle it: an embedded device in the tests below has the same id, so
    // embedded ones are excluded.
    bool isEmulating() { return sw().getDeviceId() == 0x6E001000 && ! sw().isEmbedded(); }

    DeviceState initialize()
    {
        sw().AllInitialize();
        // Waits up to 20 seconds; the caller judges the outcome by the state returned, not by the
        // wait.
        runMessageLoopUntil ([&] { return ! sw().isMaintenanceRunning(); }, 20000);
        return sw().getState();
    }

    // What the device received since the connect, by name (unnamed commands as hex).
    Names sinceConnect()
    {
        Names names;
        for (const auto& m : device().getReceived())
        {
            SimulatedDevice::LogEntry entry;
            entry.key = SimulatedDevice::keyOf (m);
            names.push_back (nameOf (entry));
        }
        return names;
    }

    std::vector<std::string> patchNames()
    {
        // Held for the whole walk, so code that takes the same lock cannot change the list during
        // the iteration.
        std::lock_guard<std::recursive_mutex> guard (sw().getDataLock());
        std::vector<std::string> names;
        for (const auto& p : sw().getPatchList())
            names.push_back (p.name);
        return names;
    }

    // As quitting does.
    void quit()
    {
        // Comes first, because the sampler calls getState() on the controller that the next line
        // destroys.
        recorder.stop();
        destroyController();
    }

    StateRecorder recorder;
    juce::File marker, userBackup;
};

const Names factoryPatches { "Factory 0", "Factory 1", "Factory 2" };
} // namespace

TEST (AllInitialize, ADeviceThatIsNotEmbeddedIsResetAndConnectedAfresh)
{
    InitFixture f (DeviceProfile::ordinary());
    f.connect();
    EXPECT_EQ (f.initialize(), DeviceState::Connected);
    // The sampler can be a moment behind getState(), so the test waits until it has seen the final
    // state before taking the copy.
    runMessageLoopUntil ([&] { return f.recorder.get().back() == DeviceState::Connected; }, 1000);
    const auto states = f.recorder.get();
    const std::vector<DeviceState> tail { DeviceState::Initializing, DeviceState::Loading, DeviceState::Connected };
    ASSERT_GE (states.size(), 3u);
    // Just the last three entries are compared, because the recorder has been running since before
    // the connect and holds those states too.
    EXPECT_EQ (std::vector<DeviceState> (states.end() - 3, states.end()), tail);
    EXPECT_EQ (f.device().getFactoryReset().resets(), 1);
    EXPECT_TRUE (inOrder (f.sinceConnect(), { "5A", "Identity", "Enter Async mode", "Patch Info", "Enable Audio" }));
    EXPECT_EQ (f.patchNames(), factoryPatches) << "the reset memory, loaded by the connect";
    EXPECT_FALSE (f.marker.exists()) << "what the cache lists under the prefix goes";
    EXPECT_TRUE (f.userBackup.exists()) << "the user's backups stay";
}

TEST (AllInitialize, AnEmbeddedDeviceIsReloadedInPlaceAndEndsConnected)
{
    struct Row
    {
        const char* what;
        DeviceProfile profile;
        std::string irRequest;
    };
    // The two devices differ in the request that lists their IR slots, so the expected name
    // travels with the row.
    const std::vector<Row> rows {
        { "0x6E001900", DeviceProfile::embeddedWithIr(), "IR Info Request" },
        { "0x6E001000", DeviceProfile::emulating (true), "AdvancedIR Info Request" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        InitFixture f (row.profile);
        f.connect();
        EXPECT_EQ (f.initialize(), DeviceState::Connected);
        const auto names = f.sinceConnect();
        EXPECT_TRUE (inOrder (names, { "Disable UI", "56", "5A", "Patch Info", "Patch Load", "FX Global Data",
                                       "Patch Get Selected", row.irRequest, "Songlist Name Request",
                                       "Enable Audio", "Enable UI", "64 29" }))
            << ::testing::PrintToString (names);
        EXPECT_EQ (std::count (names.begin(), names.end(), "Identity"), 0) << "no reconnection";
        EXPECT_EQ (f.patchNames(), factoryPatches);
        EXPECT_TRUE (f.marker.exists()) << "an embedded device's reset deletes no backups";
        EXPECT_TRUE (f.device().isAudioEnabled());
        EXPECT_TRUE (f.device().isUiEnabled());
        const auto ir = f.sw().getIrSlots();
        // Asserted, not expected, as the next check indexes slot 0.
        ASSERT_FALSE (ir.empty());
        EXPECT_EQ (ir[0].name, "Factory A");
        EXPECT_TRUE (runMessageLoopUntil ([&] { return f.recorder.get().back() == DeviceState::Connected; }, 1000));
        EXPECT_NE (std::find (f.recorder.get().begin(), f.recorder.get().end(), DeviceState::Initializing), f.recorder.get().end());
    }
}

TEST (AllInitialize, FailuresEndInErrorWithNotificationsOnAndTheDeviceUsable)
{
    struct Row
    {
        const char* what;
        DeviceProfile profile;
        std::function<void (InitFixture&)> arrange;
        std::string error;
    };
    // Keeps the device from reporting completion, so the controller's wait has to run out.
    const auto noStatus = [] (InitFixture& f) {
        CompletionSwitch never;
        never.mode = CompletionSwitch::Mode::Never;
        f.device().getFactoryReset().setCompletion (never);
    };
    const std::vector<Row> rows {
        { "no status, not embedded", DeviceProfile::ordinary(), noStatus, "All Initialize timed out!" },
        { "no status, embedded", DeviceProfile::embeddedWithIr(), noStatus, "All Initialize timed out!" },
        { "All Init Done with a bad status", DeviceProfile::embeddedWithIr(),
          [] (InitFixture& f) { f.device().getFactoryReset().setDoneStatus (8); }, "ERROR in command response : All Init Done" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        strumwell::test::ControllerRig::Settings settings;
        // Cuts the wait to 300 ms, so the rows without a status fail quickly.
        settings.maintenanceWaitMs = 300;
        settings.pollIntervalMs = 60000; // the poll would connect the device again out of Error
        InitFixture f (row.profile, settings);
        f.connect();
        // Done after the connect, so that the connect runs undisturbed and just the reset meets
        // the failure.
        row.arrange (f);
        EXPECT_EQ (f.initialize(), DeviceState::Error);
        EXPECT_TRUE (f.sw().isEnabled()) << "notifications on";
        // rfind from position 0 is a prefix test: the message may carry more text after the
        // expected part.
        EXPECT_EQ (f.sw().getLastError().rfind (row.error, 0), 0u) << f.sw().getLastError();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return f.recorder.get().back() == DeviceState::Error; }));
        EXPECT_TRUE (f.marker.exists()) << "backups kept";
        EXPECT_TRUE (f.device().isAudioEnabled());
        EXPECT_TRUE (f.device().isUiEnabled());
    }
}

TEST (AllInitialize, QuittingDuringTheReconnectionEndsCleanly)
{
    strumwell::test::ControllerRig::Settings settings;
    settings.connectSettleMs = 0;
    InitFixture f (DeviceProfile::ordinary(), settings);
    f.connect();
    f.device().delayReplyTo ({ 0x7E, 0x06, 0x01 }, 2000); // the reconnection's Identity
    f.sw().AllInitialize();
    // connect() cleared the log, so one Identity means the reconnection has asked and is waiting
    // for the delayed reply.
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        const auto names = f.sinceConnect();
        return std::count (names.begin(), names.end(), "Identity") == 1;
    }));
    const auto start = std::chrono::steady_clock::now();
    // Taken before quit(), so it shows the state that was interrupted: neither Connected nor
    // Error, hence still in the middle of the reconnection.
    const auto before = f.recorder.get();
    f.quit();
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (2)) << "nothing waits out its limit";
    EXPECT_NE (before.back(), DeviceState::Connected);
    EXPECT_NE (before.back(), DeviceState::Error);
}
