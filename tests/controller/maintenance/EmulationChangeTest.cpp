/*
 * Runs changeEmulation against a simulated device that emulates one model at a time, and checks
 * what ends up in its patch slots, in the controller's list and in the backup files. A typical
 * test connects, prepares a backup or a fault, starts a change through EmulationFixture and
 * compares the device's slots with a snapshot taken earlier. Other tests let the connect itself
 * set off the change, by having the device answer the sub check with 1. Backups sit in folders
 * shared by the whole process, so the fixture clears them before and after each test.
 */
#include "controller/link/ConnectFixture.h"

#include "online/Cache.h"
#include "online/ServerConnection.h"
#include "protocol/patch/PatchBlock.h"
#include "protocol/support/CheckedFileWriter.h"
#include "sim/files/DeviceFileSystem.h"
#include "support/PatchBlockBuilder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <regex>

using strumwell::test::ConnectFixture;
using strumwell::test::PatchBlockBuilder;
using strumwell::test::runMessageLoopUntil;

namespace
{
constexpr int vx20 = 0x6E001900; // what the emulating fixture device emulates at first
constexpr int vx10 = 0x6E001200;
const std::string fixtureRoot = std::string (STRUMWELL_FIXTURE_DIR) + "/server";

// Gives the path of a model's backup, such as _Emulation_Backup_VX-10; the file need not exist.
juce::File backupFile (const std::string& kind, const std::string& model, Cache::ContentType type = Cache::ContentType::PatchBackup)
{
    return Cache::GetFile (kind + model, type);
}

// The patch memories kept before a change without backup, oldest name first.
juce::Array<juce::File> keptMemories()
{
    // The model named here does not matter: its backup is just a way to reach the folder, and the
    // pattern matches kept memories of any model. Plain backups have no _before_ in their names,
    // so they are left out.
    auto files = backupFile ("_Emulation_Backup_", "VX-20IR")
                     .getParentDirectory()
                     .findChildFiles (juce::File::findFiles, false, "_Emulation_Backup_*_before_*");
    // Sorted because tests index the result and expect the first kept file at index 0, whatever
    // order the search returned.
    files.sort();
    return files;
}

// Backups live in the process's one home: each test starts without any.
void removeBackups()
{
    // Covers both kinds of backup in both folders. The delete is recursive, as one failure case
    // puts a folder where the backup file belongs.
    for (const auto* model : { "VX-20IR", "VX-10", "TRX-5" })
        for (const auto* kind : { "_Emulation_Backup_", "_Metadata_Backup_" })
            for (auto type : { Cache::ContentType::PatchBackup, Cache::ContentType::SW3Data })
                backupFile (kind, model, type).deleteRecursively();
    for (const auto& file : keptMemories())
        file.deleteFile();
}

// A file that cannot be read gives an empty block, so the problem shows up in the caller's
// comparison.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

juce::MemoryBlock joined (const std::vector<std::vector<uint8_t>>& blocks)
{
    juce::MemoryBlock out;
    for (const auto& b : blocks)
        out.append (b.data(), b.size());
    return out;
}

// Standard blocks with these names, each padded to the length.
juce::MemoryBlock namedBlocks (const std::string& prefix, int count, size_t length)
{
    juce::MemoryBlock out;
    for (int i = 0; i < count; ++i)
    {
        // A shorter block is grown with zeros and the append takes exactly length bytes, so block
        // i begins at i * length: with 256, the third starts at 512.
        auto block = PatchBlockBuilder::standard().name (prefix + std::to_string (i)).build();
        block.ensureSize (length, true);
        out.append (block.getData(), length);
    }
    return out;
}

std::vector<std::vector<uint8_t>> split (const juce::MemoryBlock& file, size_t length)
{
    std::vector<std::vector<uint8_t>> blocks;
    const auto* bytes = static_cast<const uint8_t*> (file.getData());
    // Takes whole pieces and drops what is left over at the end: 2560 bytes at 256 give ten
    // blocks.
    for (size_t at = 0; at + length <= file.getSize(); at += length)
        blocks.emplace_back (bytes + at, bytes + at + length);
    return blocks;
}

// Returns the first event with this prefix, or an empty string while there is none, which is what
// the waits below poll for.
std::string recorded (strumwell::test::RecordingDelegate& delegate, const std::string& prefix)
{
    for (const auto& e : delegate.events())
        if (e.rfind (prefix, 0) == 0)
            return e;
    return {};
}

// Fails the checked writer's rename of a kept patch memory, and nothing else.
struct FailingMemoryKeep
{
    FailingMemoryKeep()
    {
        // Captured by value below, since the hook is still called after this constructor has
        // returned.
        const auto folder = backupFile ("_Emulation_Backup_", "VX-20IR").getParentDirectory();
        CheckedFileWriter::setFaultHook ([folder] (CheckedFileWriter::Step step) {
            if (step != CheckedFileWriter::Step::rename)
                return true;
            // The hook is told the step but not the file, so it looks for a temporary file with a
            // _before_ name in the backup folder. While one is there, the rename is taken to be
            // that of the kept memory, and returning false makes it fail.
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*_before_*"))
                if (CheckedFileWriter::isTemporaryName (f.getFileName()))
                    return false;
            return true;
        });
    }
    // The hook is set on the writer as a whole and not on one object, so leaving it in place would
    // affect later tests.
    ~FailingMemoryKeep() { CheckedFileWriter::setFaultHook ({}); }
};

// Gives each entry as number:name, for example 0:Patch 0, so a comparison covers slot numbers as
// well as names. The lock keeps the list still during the walk.
std::vector<std::string> patchNames (SW& sw)
{
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    std::vector<std::string> names;
    for (const auto& p : sw.getPatchList())
        names.push_back (std::to_string (p.number) + ":" + p.name);
    return names;
}

// Builds the list that patchNames() is compared with. The number before the colon counts from 0,
// the one in the name from first, padded with zeros to width: VX10 P with 1, 10 and 2 gives 0:VX10
// P01 up to 9:VX10 P10.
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

// The device starts as VX-20IR with 512-byte blocks and gets a separate memory of 256-byte blocks
// for VX-10, so a change has to switch the block length too.
struct EmulationFixture : ConnectFixture
{
    explicit EmulationFixture (strumwell::test::ControllerRig::Settings settings = {})
        : ConnectFixture (DeviceProfile::emulating (false), settings)
    {
        // Done here as well as in the destructor, because a run that broke off may have left files
        // behind.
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
        // Connected does not mean idle: the connect can start maintenance of its own, and a change
        // asked for while that runs is refused.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! sw().isMaintenanceRunning(); }));
    }

    // Starts a change and runs the message loop until it has ended.
    DeviceState change (int model, bool backup)
    {
        // Drops earlier events, so a test that waits for one, such as state, sees those of this
        // change.
        delegate.clear();
        sw().changeEmulation (model, backup);
        runMessageLoopUntil ([&] { return ! sw().isMaintenanceRunning(); }, 20000);
        return sw().getState();
    }

    // Requests the device received since the last clear that start with these command bytes.
    int sent (const std::vector<uint8_t>& command)
    {
        // The key of an empty command is the common header, so header plus command bytes form the
        // prefix to match. A command of 0x58 alone would count both the 0x58 0x04 and the 0x58
        // 0x03 requests.
        auto prefix = SimulatedDevice::makerKey ({});
        prefix.insert (prefix.end(), command.begin(), command.end());
        int n = 0;
        for (const auto& m : device().getReceived())
        {
            const auto key = SimulatedDevice::keyOf (m);
            // The size test comes first, since std::equal would read past the end of a key shorter
            // than the prefix.
            n += key.size() >= prefix.size() && std::equal (prefix.begin(), prefix.end(), key.begin()) ? 1 : 0;
        }
        return n;
    }

    std::vector<std::vector<uint8_t>> deviceSlots()
    {
        std::vector<std::vector<uint8_t>> slots;
        // The slots are copied out, so the result is a snapshot that later changes leave alone;
        // the byte-for-byte comparisons rely on that.
        for (unsigned i = 0; i < device().getPatches().memory.getLayout().count; ++i)
            slots.push_back (device().getPatches().memory.getSlot (i));
        return slots;
    }

    // The names the device's slots hold, "?" for a block that does not parse.
    std::vector<std::string> deviceNames()
    {
        std::vector<std::string> names;
        for (const auto& slot : deviceSlots())
        {
            DevicePatch patch;
            names.push_back (parsePatch (juce::MemoryBlock (slot.data(), slot.size()), patch) ? patch.name : "?");
        }
        return names;
    }

    // Changes one field and writes the record back with the others as they were. Tests call it
    // before starting the server, because the sub check made at the connect is what reads the
    // value.
    void setEmulationCheck (uint8_t value)
    {
        auto values = device().getRecord().get();
        values.emulationCheck = value;
        device().getRecord().set (values);
    }
};
} // namespace

// Goes there and back: the first change saves VX-20IR and loads VX-10's initial patches, the
// second saves VX-10 and restores VX-20IR, so the slots must equal the snapshot taken at the
// start.
TEST (EmulationChange, ToAnotherModelAndBackRestoresThePatchesLeft)
{
    EmulationFixture f;
    f.connect();
    const auto before = f.deviceSlots();
    ASSERT_EQ (patchNames (f.sw()), numbered ("Patch ", 0, 10));

    // Cleared so that the request counts below cover this change and not the connect.
    f.device().clearReceived();
    ASSERT_EQ (f.change (vx10, true), DeviceState::Connected);
    EXPECT_EQ (f.sent ({ 0x58, 0x04 }), 1) << "Emulation Model Sub Ready";
    EXPECT_EQ (f.sent ({ 0x58, 0x03 }), 1) << "Emulation Model Send";
    EXPECT_EQ (f.sent ({ 0x59 }), 1) << "Reset Machine";
    EXPECT_EQ (f.device().getFileSystem().store().read ("MODEL.VSP")->size(),
               (size_t) Cache::GetFile ("VX10.VSP", Cache::ContentType::AppData).getSize()) << "the identity data";
    EXPECT_TRUE (f.logged ("Changing emulation from VX-20IR to VX-10"));
    EXPECT_EQ (f.sw().getEmulatedModelId(), vx10);
    EXPECT_EQ (f.sw().getModelName(), "VX-10");
    EXPECT_EQ (f.sw().getPatchBank().patchDataLength, 256) << "the new model's layout";
    EXPECT_EQ (patchNames (f.sw()), numbered ("VX10 P", 1, 10, 2)) << "its initial patches";
    // Ten slots of 512 bytes make 5120; the way back saves ten slots at VX-10's length of 256,
    // which makes 2560.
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

TEST (EmulationChange, WithoutBackupNothingIsSavedAndTheTargetsOwnBackupIsUsed)
{
    EmulationFixture f;
    f.connect();
    juce::MemoryBlock saved;
    for (int i = 0; i < 3; ++i)
    {
        auto block = PatchBlockBuilder::standard().name ("Saved " + std::to_string (i)).build();
        block.ensureSize (256, true);
        saved.append (block.getData(), 256);
    }
    // Stored under the name of the model being changed to. Although the change itself saves
    // nothing, it still has to find this file and prefer it to the initial patches.
    ASSERT_TRUE (Cache::Save ("_Emulation_Backup_VX-10", saved, Cache::ContentType::PatchBackup));

    ASSERT_EQ (f.change (vx10, false), DeviceState::Connected);
    EXPECT_FALSE (backupFile ("_Emulation_Backup_", "VX-20IR").exists());
    EXPECT_FALSE (backupFile ("_Metadata_Backup_", "VX-20IR").exists());
    EXPECT_EQ (patchNames (f.sw()), numbered ("Saved ", 0, 3));
    // A backup of three blocks writes three slots, and the list above ends there as well.
    EXPECT_EQ (f.device().getPatches().memory.getWrittenSlots(), (std::vector<unsigned> { 0, 1, 2 }));
}

TEST (EmulationChange, ABackupInTheOtherFolderIsTakenWhenThereIsNoneInTheFirst)
{
    EmulationFixture f;
    f.connect();
    auto block = PatchBlockBuilder::standard().name ("Old set").build();
    block.ensureSize (256, true);
    // The fixture has emptied both folders, so this is the single backup for VX-10 and the restore
    // has to look in the second place to find it.
    ASSERT_TRUE (Cache::Save ("_Emulation_Backup_VX-10", block, Cache::ContentType::SW3Data));
    ASSERT_EQ (f.change (vx10, true), DeviceState::Connected);
    EXPECT_EQ (patchNames (f.sw()), (std::vector<std::string> { "0:Old set" }));
}

TEST (EmulationChange, ABlockThatDoesNotParseLeavesItsSlotAsTheDeviceHoldsItAndNoPatchMoves)
{
    EmulationFixture f;
    // What the device holds as VX-10 before the restore.
    auto memory = *f.device().getModelChange().getModelMemory ((uint32_t) vx10);
    // Gives every VX-10 slot a recognisable name: a slot left alone reads Dev n, a written one
    // VX10 Pnn.
    memory.blocks = split (namedBlocks ("Dev ", 10, 256), 256);
    f.device().getModelChange().setModelMemory ((uint32_t) vx10, memory);
    f.connect();
    // VX-10's initial patches, with its third block broken.
    juce::ZipFile zip (juce::File (fixtureRoot + "/archive/STRUMWELL/TRX/patches/bad/VX10_AllPatch_block2.zip"));
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (0));
    ASSERT_NE (in, nullptr);
    juce::MemoryBlock patches;
    in->readIntoMemoryBlock (patches);
    // Saved under the cache name the initial patches are loaded from, so the change picks up the
    // broken set.
    ASSERT_TRUE (Cache::Save ("VX10_AllPatch.bin", patches, Cache::ContentType::AppData));

    ASSERT_EQ (f.change (vx10, true), DeviceState::Connected);
    EXPECT_TRUE (f.logged ("ERROR parsing patch data 2 (out of 10)"));
    const std::vector<std::string> expected { "VX10 P01", "VX10 P02", "Dev 2",    "VX10 P04", "VX10 P05",
                                              "VX10 P06", "VX10 P07", "VX10 P08", "VX10 P09", "VX10 P10" };
    EXPECT_EQ (f.deviceNames(), expected) << "every other slot where it was";
    EXPECT_EQ (f.device().getPatches().memory.getSlot (2), memory.blocks[2]) << "the bad slot as the device held it";
    // Index 2 is missing while 3 to 9 are present: skipping the bad block must not shift the later
    // ones down by one.
    EXPECT_EQ (f.device().getPatches().memory.getWrittenSlots(), (std::vector<unsigned> { 0, 1, 3, 4, 5, 6, 7, 8, 9 }));
    std::vector<std::string> listed;
    for (size_t i = 0; i < expected.size(); ++i)
        listed.push_back (std::to_string (i) + ":" + expected[i]);
    EXPECT_EQ (patchNames (f.sw()), listed) << "the list shows what the device holds, slot by slot";

    // The good archive back for the tests after this one.
    juce::ZipFile good (juce::File (fixtureRoot + "/archive/STRUMWELL/TRX/patches/VX10_AllPatch.zip"));
    std::unique_ptr<juce::InputStream> goodIn (good.createStreamForEntry (0));
    juce::MemoryBlock goodPatches;
    goodIn->readIntoMemoryBlock (goodPatches);
    EXPECT_TRUE (Cache::Save ("VX10_AllPatch.bin", goodPatches, Cache::ContentType::AppData));
}

TEST (EmulationChange, APatchNotReadIsNotBackedUpAndItsSlotIsNotWrittenBack)
{
    EmulationFixture f;
    auto blocks = ConnectFixture::standardBlocks (10);
    blocks[4] = { 'J', 'U', 'N', 'K', 1, 2, 3 }; // the controller cannot read it
    // Has to happen before the connect, since that is when the controller reads the memory and
    // finds slot 4 unreadable.
    f.device().getPatches().memory.load (f.device().getPatches().memory.getLayout(), blocks);
    const auto before = f.deviceSlots();
    f.connect();

    ASSERT_EQ (f.change (vx10, true), DeviceState::Connected);
    const auto backup = split (bytesOf (backupFile ("_Emulation_Backup_", "VX-20IR")), 512);
    ASSERT_EQ (backup.size(), 10u);
    // The zero block holds the slot's place. Without it, blocks 5 to 9 would move down and each be
    // restored one slot too low.
    EXPECT_EQ (backup[4], std::vector<uint8_t> (512, 0)) << "marked as not backed up";

    ASSERT_EQ (f.change (vx20, true), DeviceState::Connected);
    EXPECT_TRUE (f.logged ("Patch 4 was not backed up: its slot keeps what the device holds"));
    EXPECT_EQ (f.device().getPatches().memory.getWrittenSlots(), (std::vector<unsigned> { 0, 1, 2, 3, 5, 6, 7, 8, 9 }))
        << "no zero block written back";
    // This includes the junk in slot 4: the device kept its memory for VX-20IR, and that slot was
    // not written.
    EXPECT_EQ (f.deviceSlots(), before) << "every slot as it was";
    std::vector<int> numbers;
    {
        std::lock_guard<std::recursive_mutex> guard (f.sw().getDataLock());
        for (const auto& p : f.sw().getPatchList())
            numbers.push_back (p.number);
    }
    EXPECT_EQ (numbers, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
}

TEST (EmulationChange, APatchTheDeviceCannotRunIsListedAsTheDeviceHoldsItsSlot)
{
    EmulationFixture f;
    auto memory = *f.device().getModelChange().getModelMemory ((uint32_t) vx10);
    memory.blocks = split (namedBlocks ("Dev ", 10, 256), 256);
    f.device().getModelChange().setModelMemory ((uint32_t) vx10, memory);
    f.connect();
    auto backup = namedBlocks ("Saved ", 3, 256);
    auto alien = PatchBlockBuilder::standard().name ("Alien").generation (0).build(); // no generation of this device
    alien.ensureSize (256, true);
    // Overwrites bytes 256 to 511, the second of the three blocks, which belongs to slot 1.
    backup.copyFrom (alien.getData(), 256, 256);
    ASSERT_TRUE (Cache::Save ("_Emulation_Backup_VX-10", backup, Cache::ContentType::PatchBackup));

    ASSERT_EQ (f.change (vx10, true), DeviceState::Connected);
    EXPECT_TRUE (f.logged ("Patch 1 is not written: the device cannot run it"));
    EXPECT_EQ (f.device().getPatches().memory.getWrittenSlots(), (std::vector<unsigned> { 0, 2 }));
    // Slot 1 shows the device's own patch and not Alien, so the list agrees with the memory after
    // the skipped write.
    EXPECT_EQ (patchNames (f.sw()), (std::vector<std::string> { "0:Saved 0", "1:Dev 1", "2:Saved 2" }));
}

TEST (EmulationChange, FailuresEndInErrorWithTheNotificationsOnAndTheBackupsKept)
{
    struct Case
    {
        const char* what;
        std::function<void (EmulationFixture&)> arrange;
        std::string recorded; // the controller's last error
        bool sent;            // whether anything reached the device
    };
    // Builds an arrange step for one completion mode. The mode is copied into the inner function,
    // because that runs after this outer call has returned.
    const auto completion = [] (CompletionSwitch::Mode mode) {
        return [mode] (EmulationFixture& f) {
            CompletionSwitch s;
            s.mode = mode;
            s.lateDelayMs = 5000; // past the controller's wait
            f.device().getModelChange().setCompletion (s);
        };
    };
    // The first case fails before anything is sent: a folder in the place of the backup file
    // cannot be written as a file. The others fail further on, once the backup has been made, so
    // for them the test expects a full backup file.
    const std::vector<Case> cases {
        { "the backup cannot be written",
          [] (EmulationFixture&) { backupFile ("_Emulation_Backup_", "VX-20IR").createDirectory(); },
          "ERROR writing emulation backup: _Emulation_Backup_VX-20IR", false },
        { "no identity data",
          [] (EmulationFixture&) { Cache::GetFile ("VX10.VSP", Cache::ContentType::AppData).deleteFile(); },
          "ERROR loading identity data! From: VX10.VSP", true },
        { "no status", completion (CompletionSwitch::Mode::Never), "Emulation Model Send timed out!", true },
        { "a late status", completion (CompletionSwitch::Mode::Late), "Emulation Model Send timed out!", true },
        { "a bad status", completion (CompletionSwitch::Mode::Bad), "Emulation Model Send timed out! - ", true },
        { "a patch write refused",
          [] (EmulationFixture& f) { f.device().answerWithStatus (SimulatedDevice::makerKey ({ 0x45 }), 8); },
          "ERROR in command response : Patch Write Only", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        strumwell::test::ControllerRig::Settings settings;
        settings.maintenanceWaitMs = 300;
        settings.pollIntervalMs = 60000; // the poll would connect the device again out of Error
        // The fixture is built, connected and photographed before the fault is arranged, so the
        // fault meets just the change.
        EmulationFixture f (settings);
        f.connect();
        const auto before = f.deviceSlots();
        c.arrange (f);
        f.device().clearReceived();

        EXPECT_EQ (f.change (vx10, true), DeviceState::Error);
        EXPECT_TRUE (f.sw().isEnabled()) << "notifications on";
        EXPECT_TRUE (f.delegate.waitFor ("state")) << "Error announced";
        // A prefix test again, since a message may go on after the expected text, as the one for a
        // bad status does.
        EXPECT_EQ (f.sw().getLastError().rfind (c.recorded, 0), 0u) << f.sw().getLastError();
        if (! c.sent)
        {
            // With no backup written, the change must stop before its first request, Emulation
            // Model Sub Ready (0x58 0x04), as the patches would have no copy to come back from.
            for (auto command : { std::vector<uint8_t> { 0x58, 0x04 }, { 0x56 }, { 0x60, 0x24 }, { 0x60, 0x20 } })
                EXPECT_EQ (f.sent (command), 0) << "nothing sent";
            EXPECT_EQ (f.deviceSlots(), before);
        }
        else
        {
            EXPECT_EQ (backupFile ("_Emulation_Backup_", "VX-20IR").getSize(), 10 * 512) << "the backup is kept";
        }
    }
}

TEST (EmulationChange, OnAnotherDeviceOrForAnUnknownModelNothingHappens)
{
    {
        // In a scope of its own, so this controller and device are gone before the second fixture
        // creates its pair.
        ConnectFixture f (DeviceProfile::ordinary());
        f.startServer();
        ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
        f.delegate.clear();
        f.sw().changeEmulation (vx20, true);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return f.logged ("ERROR: emulation not found!"); }));
        EXPECT_EQ (f.sw().getState(), DeviceState::Connected);
    }
    EmulationFixture f;
    f.connect();
    // An id without a known model. The state stays Connected, and the missing log line and backup
    // show that the refusal comes before the first step of a change.
    EXPECT_EQ (f.change (0x6E00AB00, true), DeviceState::Connected);
    EXPECT_TRUE (f.logged ("ERROR: emulation not found!"));
    EXPECT_FALSE (f.logged ("Changing emulation"));
    EXPECT_FALSE (backupFile ("_Emulation_Backup_", "VX-20IR").exists());
}

TEST (EmulationChange, ASecondChangeOrAnInitialisationWhileOneRunsIsRefused)
{
    EmulationFixture f;
    f.connect();
    CompletionSwitch slow;
    // The device holds its completion back for half a second, which keeps the first change running
    // while the two calls below are made.
    slow.delayMs = 500;
    f.device().getModelChange().setCompletion (slow);
    f.sw().changeEmulation (vx10, true);
    EXPECT_TRUE (f.sw().isMaintenanceRunning());
    f.sw().changeEmulation (vx20, true);
    f.sw().AllInitialize();
    EXPECT_TRUE (f.logged ("Emulation change refused"));
    EXPECT_TRUE (f.logged ("ALL Initialize refused"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! f.sw().isMaintenanceRunning(); }, 20000));
    EXPECT_EQ (f.sw().getState(), DeviceState::Connected);
    // One change to VX-10 and no reset: the refused calls are dropped, not queued for later.
    EXPECT_EQ (f.device().getModelChange().changes(), (std::vector<uint32_t> { (uint32_t) vx10 }));
    EXPECT_EQ (f.device().getFactoryReset().resets(), 0);
}

TEST (EmulationChange, ASubCheckAnsweringOneAtConnectAppliesTheModelAgainWithoutBackup)
{
    EmulationFixture f;
    f.setEmulationCheck (1);
    f.startServer();
    ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
    // The change begins some time after Connected, so its log line is awaited first. Asking
    // isMaintenanceRunning() straight away could find the controller still idle and end the wait
    // too early.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.logged ("Changing emulation from VX-20IR to VX-20IR"); }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! f.sw().isMaintenanceRunning(); }, 20000));
    EXPECT_EQ (f.sw().getState(), DeviceState::Connected);
    EXPECT_EQ (f.device().getModelChange().changes(), (std::vector<uint32_t> { (uint32_t) vx20 }));
    EXPECT_FALSE (backupFile ("_Emulation_Backup_", "VX-20IR").exists()) << "no backup";
    EXPECT_EQ (patchNames (f.sw()), numbered ("VX20 P", 1, 10, 2)) << "the model's initial patches";
}

TEST (EmulationChange, OutOfOrderAtConnectTheMemoryIsKeptFirstAndRestoresByteForByte)
{
    EmulationFixture f;
    // Three blocks against the ten in the memory, so the earlier backup and the kept memory cannot
    // be mistaken for each other.
    auto earlier = namedBlocks ("Saved ", 3, 512);
    ASSERT_TRUE (Cache::Save ("_Emulation_Backup_VX-20IR", earlier, Cache::ContentType::PatchBackup));
    const auto before = f.deviceSlots();
    f.setEmulationCheck (1);
    f.startServer();
    ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.logged ("Changing emulation from VX-20IR to VX-20IR"); }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! f.sw().isMaintenanceRunning(); }, 20000));
    ASSERT_EQ (f.sw().getState(), DeviceState::Connected);

    const auto kept = keptMemories();
    ASSERT_EQ (kept.size(), 1);
    // regex_match has to cover the whole name, so the first kept file carries nothing after the
    // digits.
    EXPECT_TRUE (std::regex_match (kept[0].getFileName().toStdString(),
                                   std::regex ("_Emulation_Backup_VX-20IR_before_[0-9]{8}_[0-9]{2}_[0-9]{2}")))
        << kept[0].getFileName();
    EXPECT_EQ (bytesOf (kept[0]), joined (before)) << "the old memory, slot by slot";
    // Delegates hear of events through the message loop, so this one can arrive after the
    // maintenance has ended.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! recorded (f.delegate, "memoryKept:").empty(); }));
    // The 1 marks a memory that was kept; the failure test below expects a 0 in that place.
    EXPECT_EQ (recorded (f.delegate, "memoryKept:"), "memoryKept:1:" + kept[0].getFullPathName().toStdString());
    EXPECT_EQ (bytesOf (backupFile ("_Emulation_Backup_", "VX-20IR")), earlier) << "the earlier backup untouched";
    EXPECT_EQ (patchNames (f.sw())[0], "0:Saved 0") << "and restored";

    // Restored the way any backup is: as the model's, by a change.
    const auto keptBytes = bytesOf (kept[0]);
    // Replaces the three-block backup with the kept memory, so the next change finds it as the
    // model's own backup.
    ASSERT_TRUE (kept[0].copyFileTo (backupFile ("_Emulation_Backup_", "VX-20IR")));
    // Run without backup, the change keeps the present memory before replacing it, which is where
    // the second kept file comes from.
    ASSERT_EQ (f.change (vx20, false), DeviceState::Connected);
    EXPECT_EQ (f.deviceSlots(), before) << "byte for byte";
    const auto both = keptMemories();
    ASSERT_EQ (both.size(), 2) << "a second keep, within the minute too, takes a name of its own";
    // Relies on keptMemories() sorting by name: the second file's name has to sort after the first
    // one's.
    EXPECT_EQ (both[0], kept[0]);
    EXPECT_EQ (bytesOf (both[0]), keptBytes) << "the first is not written over";
}

TEST (EmulationChange, WhenTheMemoryCannotBeKeptItIsNotReplacedAndTheUserIsTold)
{
    EmulationFixture f;
    auto earlier = namedBlocks ("Saved ", 3, 512);
    ASSERT_TRUE (Cache::Save ("_Emulation_Backup_VX-20IR", earlier, Cache::ContentType::PatchBackup));
    const auto before = f.deviceSlots();
    f.setEmulationCheck (1);
    // Armed before the server starts, since the keep is part of what the connect sets off. Being
    // declared after the fixture, it is destroyed first, so the hook is gone when the fixture
    // cleans up.
    FailingMemoryKeep failing;
    f.startServer();
    ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.logged ("the patch memory is not replaced"); }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! f.sw().isMaintenanceRunning(); }, 20000));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! recorded (f.delegate, "memoryKept:").empty(); }));

    // Nothing has been replaced when the keep fails, so the outcome is Connected, where a change
    // that fails half way ends in Error.
    EXPECT_EQ (f.sw().getState(), DeviceState::Connected) << "the device stays as it is, usable";
    EXPECT_FALSE (f.logged ("Changing emulation"));
    EXPECT_TRUE (f.device().getModelChange().changes().empty());
    EXPECT_EQ (f.sent ({ 0x58, 0x04 }), 0) << "no Emulation Model Sub Ready";
    EXPECT_EQ (f.deviceSlots(), before);
    EXPECT_EQ (patchNames (f.sw()), numbered ("Patch ", 0, 10)) << "the list as the device holds it";
    EXPECT_EQ (recorded (f.delegate, "memoryKept:").rfind ("memoryKept:0:", 0), 0u) << "told";
    // The event carries the name the kept memory was meant to have, although no such file is left.
    EXPECT_NE (recorded (f.delegate, "memoryKept:").find ("_Emulation_Backup_VX-20IR_before_"), std::string::npos);
    EXPECT_TRUE (keptMemories().isEmpty()) << "no partial file left";
    EXPECT_EQ (bytesOf (backupFile ("_Emulation_Backup_", "VX-20IR")), earlier);
}

TEST (EmulationChange, AnEmptyBackupIsTakenAndGivesAnEmptyPatchList)
{
    EmulationFixture f;
    f.connect();
    auto empty = backupFile ("_Emulation_Backup_", "VX-10");
    ASSERT_TRUE (empty.getParentDirectory().createDirectory());
    // A file of zero bytes is a backup without blocks, which differs from having no backup: in
    // that case VX-10's initial patches would be loaded.
    ASSERT_TRUE (empty.create());
    ASSERT_EQ (f.change (vx10, false), DeviceState::Connected);
    EXPECT_TRUE (patchNames (f.sw()).empty()) << "no initial patches either";
    EXPECT_TRUE (f.device().getPatches().memory.getWrittenSlots().empty());
}
