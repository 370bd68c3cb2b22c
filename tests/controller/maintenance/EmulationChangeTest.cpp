#include "controller/link/ConnectFixture.h"

#include "online/Cache.h"
#include "online/ServerConnection.h"
#include "sim/files/DeviceFileSystem.h"
#include "support/PatchBlockBuilder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using strumwell::test::ConnectFixture;
using strumwell::test::PatchBlockBuilder;
using strumwell::test::runMessageLoopUntil;

namespace
{
constexpr int vx20 = 0x6E001900; // what the emulating fixture device emulates at first
constexpr int vx10 = 0x6E001200;
const std::string fixtureRoot = std::string (STRUMWELL_FIXTURE_DIR) + "/server";

juce::File backupFile (const std::string& kind, const std::string& model, Cache::ContentType type = Cache::ContentType::PatchBackup)
{
    return Cache::GetFile (kind + model, type);
}

// Backups live in the process's one home: each test starts without any.
void removeBackups()
{
    for (const auto* model : { "VX-20IR", "VX-10", "TRX-5" })
        for (const auto* kind : { "_Emulation_Backup_", "_Metadata_Backup_" })
            for (auto type : { Cache::ContentType::PatchBackup, Cache::ContentType::SW3Data })
                backupFile (kind, model, type).deleteRecursively();
}

std::vector<std::string> patchNames (SW& sw)
{
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    std::vector<std::string> names;
    for (const auto& p : sw.getPatchList())
        names.push_back (std::to_string (p.number) + ":" + p.name);
    return names;
}

std::vector<std::string> numbered (const std::string& prefix, int first, int count, int width = 0)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
    {
        auto n = std::to_string (first + i);
        while ((int) n.size() < width)
            n = "0" + n;
        names.push_back (std::to_string (i) + ":" + prefix + n);
    }
    return names;
}

struct EmulationFixture : ConnectFixture
{
    explicit EmulationFixture (strumwell::test::ControllerRig::Settings settings = {})
        : ConnectFixture (DeviceProfile::emulating (false), settings)
    {
        removeBackups();
        // VX-10's memory on the device: shorter blocks than VX-20IR's.
        DeviceModelChange::Memory memory;
        memory.layout = device().getPatches().memory.getLayout();
        memory.layout.dataLength = 256;
        device().getModelChange().setModelMemory ((uint32_t) vx10, memory);
    }
    ~EmulationFixture() { removeBackups(); }

    void connect()
    {
        startServer();
        ASSERT_TRUE (startAndWaitFor (DeviceState::Connected));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! sw().isMaintenanceRunning(); }));
    }

    // Starts a change and runs the message loop until it has ended.
    DeviceState change (int model, bool backup)
    {
        delegate.clear();
        sw().changeEmulation (model, backup);
        runMessageLoopUntil ([&] { return ! sw().isMaintenanceRunning(); }, 20000);
        return sw().getState();
    }

    std::vector<std::vector<uint8_t>> deviceSlots()
    {
        std::vector<std::vector<uint8_t>> slots;
        for (unsigned i = 0; i < device().getPatches().memory.getLayout().count; ++i)
            slots.push_back (device().getPatches().memory.getSlot (i));
        return slots;
    }
};
} // namespace

TEST (EmulationChange, ToAnotherModelAndBackRestoresThePatchesLeft)
{
    EmulationFixture f;
    f.connect();
    const auto before = f.deviceSlots();
    ASSERT_EQ (patchNames (f.sw()), numbered ("Patch ", 0, 10));

    ASSERT_EQ (f.change (vx10, true), DeviceState::Connected);
    EXPECT_TRUE (f.logged ("Changing emulation from VX-20IR to VX-10"));
    EXPECT_EQ (f.sw().getEmulatedModelId(), vx10);
    EXPECT_EQ (f.sw().getModelName(), "VX-10");
    EXPECT_EQ (f.sw().getPatchBank().patchDataLength, 256) << "the new model's layout";
    EXPECT_EQ (patchNames (f.sw()), numbered ("VX10 P", 1, 10, 2)) << "its initial patches";
    EXPECT_EQ (backupFile ("_Emulation_Backup_", "VX-20IR").getSize(), 10 * 512);
    EXPECT_EQ (f.device().getPatches().memory.getWrittenSlots().size(), 10u) << "every slot written";
    EXPECT_TRUE (f.device().getFileSystem().store().contains ("FLST_SEQ.VT2")) << "the effect list stays";
    EXPECT_TRUE (f.sw().isEnabled());

    ASSERT_EQ (f.change (vx20, true), DeviceState::Connected);
    EXPECT_EQ (f.sw().getEmulatedModelId(), vx20);
    EXPECT_EQ (backupFile ("_Emulation_Backup_", "VX-10").getSize(), 10 * 256);
    EXPECT_EQ (patchNames (f.sw()), numbered ("Patch ", 0, 10)) << "restored from its backup";
    EXPECT_EQ (f.deviceSlots(), before) << "byte for byte";
}
