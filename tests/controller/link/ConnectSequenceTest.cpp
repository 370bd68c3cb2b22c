/*
 * Drives the controller through a full connect with a simulated device and checks the exact order
 * of the commands that reached the device. A table pairs device profiles with expected command
 * names, which the helpers assemble from a common start, an optional preparation and the loading
 * phase. The fixture's server is started before the connect, and the controller's state is read
 * once Connected is reached. Further tests look at the files an emulating device ends up with and
 * at what the model lookups give before and after a connect.
 */
#include "controller/link/ConnectFixture.h"

#include "online/ServerConnection.h"
#include "sim/files/DeviceFileSystem.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using strumwell::test::ConnectFixture;
using strumwell::test::runMessageLoopUntil;

namespace
{
using Names = std::vector<std::string>;

// Goes between the start and the loading. The second "FFS Unlink", after the reset, is a step of
// its own and not a repeat of the one before the write.
const Names emulatingPreparation { "Emulation Model", "FFS Unlink", "FFS Write open", "FFS Write chunk",
                                   "FFS Close",       "Reset Machine", "FFS Unlink", "FFS Flush" };

Names join (std::initializer_list<Names> parts)
{
    Names all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

// The patch loads form one entry with a count, so five patches give "Patch Load x5"; the number
// has to match the profile's patchCount.
Names loading (int patches)
{
    return { "Enter Sync mode", "Patch Info", "Patch Load x" + std::to_string (patches), "FFS InfoRead",
             "FFS GetDescriptor", "FFS Space", "FX Product Info", "Support VDL", "Support Patch", "FX Param Info",
             "FX Global Data", "Patch Get Selected" };
}

struct Row
{
    const char* what;
    DeviceProfile profile;
    Names expected;
    const char* modelName;
    size_t songs;
};
} // namespace

TEST (ConnectSequence, EachFixtureDeviceGoesFromPlugToConnectedWithItsListsLoaded)
{
    const Names start { "Identity", "Enter Async mode" };
    const std::vector<Row> rows {
        { "ordinary 0x6E001200", DeviceProfile::ordinary(), join ({ start, loading (5), { "Enable Audio" } }), "VX-10", 0 },
        { "embedded 0x6E001900", DeviceProfile::embeddedWithIr(),
          join ({ start, loading (20), { "Songlist Name Request", "IR Info Request", "Enable Audio" } }), "VX-20IR", 101 },
        { "emulating 0x6E001000, embedded", DeviceProfile::emulating (true),
          join ({ start, emulatingPreparation, loading (10),
                  { "Songlist Name Request", "AdvancedIR Info Request", "Enable Audio" } }),
          "VX-20IR", 101 },
        { "emulating 0x6E001000, not embedded", DeviceProfile::emulating (false),
          join ({ start, emulatingPreparation, loading (10), { "Enable Audio", "Emulation Model Sub Check" } }),
          "VX-20IR", 0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ConnectFixture f (row.profile);
        f.startServer();
        ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
        if (row.expected.back() == "Emulation Model Sub Check") // queued: it may follow the result
        {
            EXPECT_TRUE (runMessageLoopUntil ([&] { return f.received (row.expected.back()) == 1; }));
        }
        // Compared as a whole, so an extra, missing or reordered command fails the row. In the row
        // with the sub check this has to follow the wait above, or the last name could still be
        // absent.
        EXPECT_EQ (f.receivedNames(), row.expected);

        auto& sw = f.sw();
        EXPECT_EQ (sw.getModelName(), row.modelName);
        EXPECT_TRUE (sw.isFxParamInfoLoaded());
        EXPECT_TRUE (f.device().isAsyncMode());
        EXPECT_TRUE (f.device().isSyncMode());
        {
            // The scope lets the data lock go before the further calls on the controller.
            std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
            EXPECT_EQ (sw.getPatchList().size(), row.profile.patchCount);
            EXPECT_EQ (sw.getDeviceData().songs.size(), row.songs);
        }
        EXPECT_EQ (sw.getIrSlots().empty(), row.profile.irSlotCount == 0);
        EXPECT_EQ (sw.usesColorTuner(), row.profile.colourTuner) << "the profile's tuner flag";
        EXPECT_TRUE (f.logged ("------------ CONNECTED -------------"));
    }
}

TEST (ConnectSequence, TheEmulatingDeviceTakesTheEmulatedModelsIdentityAndRebuildsItsEffectList)
{
    ConnectFixture f (DeviceProfile::emulating (false));
    f.startServer();
    ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));

    // 255 works as a second key: it finds the same model as 0x6E001900, the one being emulated,
    // while an id that is not emulated gives null.
    auto* model = f.sw().findEmulatableModel (255);
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->modelName, "VX-20IR");
    EXPECT_EQ (f.sw().findEmulatableModel (0x6E001900), model);
    EXPECT_EQ (f.sw().findEmulatableModel (0x6E00AB00), nullptr);

    // The cached file is the yardstick: the device's MODEL.VSP has to equal it byte for byte,
    // which shows that the chunked write kept its content.
    juce::MemoryBlock identity;
    ASSERT_TRUE (Cache::Load ("VX20IR.VSP", identity, Cache::ContentType::AppData));
    const auto* bytes = static_cast<const uint8_t*> (identity.getData());
    EXPECT_EQ (f.device().getFileSystem().store().read ("MODEL.VSP"),
               std::vector<uint8_t> (bytes, bytes + identity.getSize()));
    EXPECT_EQ (f.device().getEmulation().resets(), 1);
    EXPECT_EQ (f.device().getEmulation().lastModelFile(), 0x6E001900u);
    EXPECT_EQ (f.device().getFileSystem().store().read ("FLST_SEQ.VT2"), (std::vector<uint8_t> { 1, 2, 3, 4 }))
        << "rebuilt after its unlink";

    auto* current = f.sw().getCurrentModel();
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (current, f.rig.connection().FindModelByName ("VX-20IR"));
}

TEST (ConnectSequence, ModelLookupsOnOtherDevicesAndWithoutOne)
{
    ConnectFixture f (DeviceProfile::embeddedWithIr());
    // Before a connect there is no model, so the name is a placeholder and the lookup gives null.
    EXPECT_EQ (f.sw().getModelName(), "---");
    EXPECT_EQ (f.sw().findEmulatableModel (255), nullptr);
    f.startServer();
    ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
    EXPECT_EQ (f.sw().findEmulatableModel (255), nullptr) << "only the emulating device emulates";
    EXPECT_EQ (f.sw().findEmulatableModel (0x6E001900), nullptr);
    EXPECT_EQ (f.sw().getCurrentModel(), f.rig.connection().FindModelById (0x6E001900));
}
