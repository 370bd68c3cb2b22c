/*
 * Drives IR renaming, IR file loading, the tuner and screen changes through the controller, with a
 * simulated device at the other end. The device records the requests it receives, and the tests
 * compare them, as strings of hex command bytes, with the names and lists held on both sides. The
 * IR tests start from a prepared rig whose records are emptied after its set-up, so whatever is
 * found there was caused by the test. Device reports and calls that do not wait for an answer
 * arrive later, so those checks wait for an event or a received message first.
 */
#include "controller/core/SW.h"
#include "sim/files/DeviceFileSystem.h"
#include "sim/files/FileSystemFaults.h"
#include "support/PatchMemoryRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using strumwell::test::PatchMemoryRig;

namespace
{
constexpr int64_t irInfoRequestId = 0xF0001A;
constexpr uint32_t firstIrId = 0x1B000010;

using Commands = std::vector<std::string>;

// A device with five IR slots, their list read, and IR effects for slots 3 and 130.
struct IrRig
{
    IrRig()
    {
        std::vector<DeviceIrSlots::Slot> slots;
        for (int i = 0; i < 5; ++i)
            slots.push_back ({ "IR" + std::to_string (i), i < 2 });
        // The slots must be on the device before the request runs, as that is how the controller
        // gets its list. Slots 0 and 1 carry true and the others false, so the load into slot 2
        // starts from a slot with false.
        rig.device().getIrSlots().setSlots (slots, 2);
        rig.controllerRig().run (irInfoRequestId);
        // Counts on across all rigs of the process, so every effect gets a key that was not used
        // before and none is found again with old contents.
        static int n = 0;
        for (unsigned slot : { 3u, 130u })
        {
            auto* e = rig.sw().getDeviceEffects().findOrCreate ("IRT" + std::to_string (n++), 100);
            // Effects are tied to slots by id: slot 3 gets 0x1B000013 and slot 130 gets
            // 0x1B000092.
            e->id = firstIrId + slot;
            e->name = "old";
            e->loadState = VdlEffect::loaded;
            effects.push_back (e);
        }
        // Drops the requests made by the set-up, then drains pending calls before clearing the
        // delegate, so that late events do not leak into the test.
        rig.device().clearReceived();
        rig.sw().waitForAsyncCalls();
        rig.delegate.clear();
    }

    // The bytes of the "Analyze IR" request after its command bytes.
    std::vector<uint8_t> analyzePayload()
    {
        // Returns the first match, so a test that renames twice has to clear the received messages
        // in between. The data starts after F0, and five bytes are skipped: three of header and
        // two of command. Without a match the result is empty.
        for (const auto& m : rig.device().getReceived())
            if (strumwell::test::commandOf (m) == "64 27")
                return std::vector<uint8_t> (m.getSysExData() + 5, m.getSysExData() + m.getSysExDataSize());
        return {};
    }

    // Throws for a slot past the list, so it suits slots 0 to 4 but not 130.
    std::string listName (size_t slot) { return rig.sw().getIrSlots().at (slot).name; }

    PatchMemoryRig rig;
    // Not owned here; the controller's effect store keeps them. Index 0 belongs to slot 3 and
    // index 1 to slot 130.
    std::vector<VdlEffect*> effects;
};

std::vector<uint8_t> bytesOf (std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back ((uint8_t) v);
    return out;
}
} // namespace

TEST (RenameIr, SlotBytesNameCutAndBothRecords)
{
    IrRig f;
    ASSERT_TRUE (f.rig.sw().renameIr (3, "FifteenLetters!")) << f.rig.sw().getLastError();
    // The slot number goes out as two 7-bit bytes, low one first, followed by exactly nine name
    // bytes. The 15 letters are cut to "FifteenLe", and both the list and the effect take the cut
    // name.
    EXPECT_EQ (f.analyzePayload(), bytesOf ({ 3, 0, 'F', 'i', 'f', 't', 'e', 'e', 'n', 'L', 'e' }));
    EXPECT_EQ (f.listName (3), "FifteenLe");
    EXPECT_EQ (f.effects[0]->name, "FifteenLe");
    EXPECT_EQ (f.rig.receivedCommands(), (Commands { "64 27", "60" })) << "the flush follows";

    // Past the list: the request still goes, only the effect is renamed.
    f.rig.device().clearReceived();
    ASSERT_TRUE (f.rig.sw().renameIr (130, "A"));
    // 130 is 1 * 128 + 2, hence the bytes 2 and 1. The short name is filled up with eight zeros.
    EXPECT_EQ (f.analyzePayload(), bytesOf ({ 2, 1, 'A', 0, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ (f.effects[1]->name, "A");
    EXPECT_EQ (f.rig.sw().getIrSlots().size(), 5u);
}

TEST (RenameIr, RefusalsKeepBothNames)
{
    IrRig f;
    EXPECT_FALSE (f.rig.sw().renameIr (3, "Caf\xC3\xA9"));
    // The two bytes above 0x7F stand behind the ninth character. The refusal shows that the whole
    // name is checked before it is cut.
    EXPECT_FALSE (f.rig.sw().renameIr (3, "ninechars\xC3\xA9")) << "also where the cut would drop it";
    EXPECT_EQ (f.rig.device().receivedCount(), 0u) << "nothing that cannot travel is sent";

    // Now the device itself refuses. The request has gone out by then, so the names may change
    // only after a good status.
    f.rig.device().getIrLoad().setAnalyzeStatus (5);
    EXPECT_FALSE (f.rig.sw().renameIr (3, "New"));
    EXPECT_EQ (f.listName (3), "IR3");
    EXPECT_EQ (f.effects[0]->name, "old");
    EXPECT_EQ (f.rig.receivedCommands(), (Commands { "64 27" })) << "no flush after a refusal";
}

TEST (LoadIrFile, SendsTheFirst81920BytesAndTheDevicesListFollows)
{
    IrRig f;
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ir", ".wav");
    juce::MemoryBlock wav (100000);
    // 7 is odd, so the pattern runs through all 256 byte values before it repeats, and lost or
    // shifted bytes show in the comparison.
    for (size_t i = 0; i < wav.getSize(); ++i)
        wav[i] = (char) (i * 7);
    ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getSize()));

    ASSERT_TRUE (f.rig.sw().loadIrFile (2, file, "Cabinet"));
    const auto stored = f.rig.device().getIrLoad().irData (2);
    ASSERT_TRUE (stored.has_value());
    ASSERT_EQ (stored->size(), 81920u);
    EXPECT_TRUE (std::equal (stored->begin(), stored->end(), static_cast<const uint8_t*> (wav.getData())));
    EXPECT_FALSE (f.rig.device().getFileSystem().store().contains ("SOURCE.WAV")) << "the analysis took it";

    const auto commands = f.rig.receivedCommands();
    ASSERT_FALSE (commands.empty());
    EXPECT_EQ (commands.front(), "64 21");
    const auto analyze = std::find (commands.begin(), commands.end(), "64 27");
    ASSERT_NE (analyze, commands.end());
    // Counts only what came before the analysis, since the flush after it also reads as "60".
    EXPECT_GT (std::count (commands.begin(), analyze, "60"), 1) << "the file went before the analysis";

    // The device reports its list by itself; the controller takes it in.
    ASSERT_TRUE (f.rig.delegate.waitFor ("irList"));
    EXPECT_EQ (f.listName (2), "Cabinet");
    EXPECT_TRUE (f.rig.sw().getDeviceData().isIrSlotUsed (2));
    file.deleteFile();
}

TEST (LoadIrFile, AMissingFileFailsAfterStartWithNothingWritten)
{
    IrRig f;
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("none", ".wav");
    EXPECT_FALSE (f.rig.sw().loadIrFile (2, missing, "Cabinet"));
    // The start request goes out before the file is looked at, so a missing file still causes one
    // start and then nothing more.
    EXPECT_EQ (f.rig.device().getIrLoad().startCount(), 1);
    EXPECT_EQ (f.rig.receivedCommands(), (Commands { "64 21" }));
    EXPECT_TRUE (f.rig.logged ("Error: Invalid IR file"));

    f.rig.device().getIrLoad().setStartStatus (3);
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ir", ".wav");
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
    f.rig.device().clearReceived();
    EXPECT_TRUE (f.rig.sw().loadIrFile (2, file, "Cab")) << "the start's status is not examined";
    file.deleteFile();
}

TEST (LoadIrFile, AFailedWriteLeavesNoPartialFileOnTheDevice)
{
    struct Case
    {
        const char* what;
        FileSystemFaults faults;
    };
    FileSystemFaults full;
    full.outOfSpaceAfterChunks = 1;
    FileSystemFaults diskError;
    diskError.errorChunk = 2;
    const std::vector<Case> cases { { "out of space", full }, { "an error status", diskError } };

    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ir", ".wav");
    // The content is not compared; the size matters, as the write has to get as far as the chunk
    // at which the fault strikes.
    juce::MemoryBlock wav (20000, true);
    ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getSize()));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new rig for each case keeps faults and recorded commands apart. The faults are set
        // after its construction, so reading the slot list is not disturbed.
        IrRig f;
        f.rig.device().getFileSystem().setFaults (c.faults);
        EXPECT_FALSE (f.rig.sw().loadIrFile (2, file, "Cabinet"));
        EXPECT_FALSE (f.rig.device().getFileSystem().store().contains ("SOURCE.WAV")) << "the partial file was removed";
        const auto commands = f.rig.receivedCommands();
        EXPECT_EQ (std::count (commands.begin(), commands.end(), "64 27"), 0) << "nothing analysed";
        EXPECT_EQ (f.listName (2), "IR2");
    }
    file.deleteFile();
}

TEST (Tuner, CommandsAndTheDevicesStream)
{
    PatchMemoryRig rig;
    rig.sw().switchTuner (2);
    rig.sw().switchTuner (0);
    // Switching does not wait for the device. Waiting here fixes the order of the two requests
    // before the next is made.
    ASSERT_TRUE (rig.device().waitForReceived (1, 2000));
    rig.sw().switchTuner (1);
    ASSERT_TRUE (rig.device().waitForReceived (2, 2000));
    // Gives a third message 100 ms to turn up, which must not happen.
    EXPECT_FALSE (rig.device().waitForReceived (3, 100));
    EXPECT_EQ (rig.receivedCommands(), (Commands { "64 0B", "64 0C" })) << "command 2 sends nothing";

    rig.device().getTuner().reportModeChanges (true, { { 40, 1 }, { 45, 64 } });
    rig.sw().switchTuner (0);
    ASSERT_TRUE (rig.delegate.waitFor ("hardware:2"));
    // Waits for both reports, because only after the second do the note and value of the last
    // pair, 45 and 64, hold.
    ASSERT_TRUE (rig.delegate.waitFor ("hardware:0", 2));
    EXPECT_EQ (rig.sw().getTunerNote(), 45);
    EXPECT_EQ (rig.sw().getTunerValue(), 64);
    rig.sw().switchTuner (1);
    EXPECT_TRUE (rig.delegate.waitFor ("hardware:3"));
}

TEST (AppScreenChange, ByScreenAndDevice)
{
    PatchMemoryRig plain;
    auto& sw = plain.sw();
    EXPECT_TRUE (sw.appScreenChange (12, false));
    ASSERT_TRUE (plain.device().waitForReceived (1, 2000));
    EXPECT_EQ (plain.receivedCommands(), (Commands { "64 22" }));
    // The byte after the three header and two command bytes is the screen number.
    EXPECT_EQ (plain.device().getReceived()[0].getSysExData()[5], 12);

    plain.device().clearReceived();
    for (unsigned screen : { 8u, 9u, 10u, 11u })
        EXPECT_TRUE (sw.appScreenChange (screen, true)) << screen;
    EXPECT_FALSE (plain.device().waitForReceived (1, 100)) << "not embedded: 8, 9 and 11 send nothing; 10 never";

    EXPECT_TRUE (sw.appScreenChange (3, true));
    EXPECT_EQ (plain.device().getScreen().current(), 3);
    plain.device().answerWithStatus (SimulatedDevice::makerKey ({ 0x64, 0x22 }), 5);
    EXPECT_FALSE (sw.appScreenChange (4, true)) << "a refused change waited for";

    plain.device().clearReceived();
    // Without a connection the call still returns true, whether it is to wait or not, so the
    // result does not tell that something was sent.
    sw.setState (DeviceState::Disconnected);
    EXPECT_TRUE (sw.appScreenChange (12, false));
    EXPECT_TRUE (sw.appScreenChange (8, true));
    EXPECT_FALSE (plain.device().waitForReceived (1, 100)) << "nothing while disconnected";

    PatchMemoryRig::Layout layout;
    layout.embedded = true;
    PatchMemoryRig embedded (layout);
    embedded.device().clearReceived();
    for (unsigned screen : { 8u, 9u, 11u })
        EXPECT_TRUE (embedded.sw().appScreenChange (screen, false)) << screen;
    // All three screens lead to the same command on an embedded device. The list is read without
    // waiting, so the calls must have sent it by the time they return, even with false.
    EXPECT_EQ (embedded.receivedCommands(), (Commands { "52", "52", "52" }));
    EXPECT_TRUE (embedded.device().isAsyncMode());

    embedded.device().answerWithStatus (SimulatedDevice::makerKey ({ 0x52 }), 8);
    // Starts as true, so the false below can only come from the call, which reports the error
    // status as a result and not as an exception.
    bool result = true;
    EXPECT_NO_THROW (result = embedded.sw().appScreenChange (9, false));
    EXPECT_FALSE (result);
}

TEST (RenameIr, TheListRightBehindTheStatusNeverSpoilsTheReply)
{
    // The device reports its list the moment it has answered: a message that arrives before the
    // caller is released must not be taken by the finished run. The race is narrow, so many runs.
    IrRig f;
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE (f.rig.sw().renameIr (3, "Run" + std::to_string (i))) << i << ": " << f.rig.sw().getLastError();
}
