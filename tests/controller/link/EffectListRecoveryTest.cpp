// A device that lost its effect list connects, once, and gets back the copy kept for its model
// when every module it names is still on the device; otherwise it connects with its own list
// and the user is told. An unplug in the middle of a list write claims nothing.
#include "controller/link/ConnectFixture.h"

#include "controller/effects/KeptEffectList.h"
#include "sim/files/DeviceFileSystem.h"
#include "support/EffectListBuilder.h"
#include "support/TestEnvironment.h"
#include "support/VdlModuleWriter.h"

#include <gtest/gtest.h>

#include <optional>

using strumwell::test::ConnectFixture;
using strumwell::test::ControllerRig;
using strumwell::test::EffectListBuilder;
using strumwell::test::runMessageLoopUntil;
using strumwell::test::VdlModuleDefinition;
using strumwell::test::VdlModuleWriter;

namespace
{
constexpr uint32_t ordinaryModel = 0x6E001200;
const std::string listName = "FLST_SEQ.VT2";
// The fourth field is 1 here and 0 in the next record. A recovery needs this record's module on
// the device, while the cases below restore the list without the other's.
const EffectListBuilder::Record onDevice { "ONLYDEV1.VD2", "1.0", 0x07000301, 1, false, {} };
const EffectListBuilder::Record removed { "ONLYDEV2.VD2", "1.0", 0x07000302, 0, false, {} }; // its module went with it
// A list file that is there but names no effects; the simulated device leaves the same four bytes
// when it rebuilds its list.
const std::vector<uint8_t> emptyList { 1, 2, 3, 4 };

std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return std::vector<uint8_t> (data, data + block.getSize());
}

// Holds both records, so a successful recovery also shows that an effect marked as removed does
// not stand in its way.
juce::MemoryBlock keptList()
{
    EffectListBuilder builder;
    builder.section (0x07).record (onDevice).record (removed);
    return builder.build();
}

// Builds a complete module with the given id, so that the file stored under the record's name
// matches the effect the list names.
std::vector<uint8_t> moduleFile (uint32_t id)
{
    VdlModuleDefinition definition;
    definition.id = id;
    definition.name = "DeviceOnly";
    definition.categoryText = "MISC";
    definition.capabilities.generationBits = 0x2;
    definition.capabilities.featureMask = 0x1;
    definition.capabilities.level = 1;
    definition.picture = VdlModuleWriter::drawnPicture ("dot", 8, 8);
    definition.english = VdlModuleDefinition::Language { "Only the device has it.", {}, {}, true, true };
    return bytesOf (VdlModuleWriter::write (definition));
}

DeviceFileStore& storeOf (ConnectFixture& f)
{
    return f.device().getFileSystem().store();
}

// Asks the controller's view of the effects and not the device's store, so it shows whether a list
// written back was also taken over.
bool onDeviceList (ConnectFixture& f, uint32_t id)
{
    return f.sw().getDeviceEffects().findById (id) != nullptr;
}
} // namespace

TEST (EffectListRecovery, ADeviceWithoutItsListConnectsOnceWithTheKeptCopyOnlyWhenItsModulesAreThere)
{
    const auto kept = bytesOf (keptList());
    struct Case
    {
        const char* what;
        std::optional<std::vector<uint8_t>> deviceList; // none: the device has no list file
        bool keptCopy;
        bool modulePresent;
        // No value means that the device ends up without a list file, which differs from
        // emptyList, a file with four bytes in it.
        std::optional<std::vector<uint8_t>> listAfter;
        // The digit tells the outcome: 0 for a list given back, 1 for a kept copy that names a
        // missing module, 2 for no kept copy.
        std::string told;
    };
    const std::vector<Case> cases {
        { "no list, nothing kept", std::nullopt, false, true, std::nullopt, "listRecovered:2" },
        { "no list, a kept copy whose modules are there", std::nullopt, true, true, kept, "listRecovered:0" },
        { "an empty list, a kept copy whose modules are there", emptyList, true, true, kept, "listRecovered:0" },
        { "no list, a kept copy naming a module the device lacks", std::nullopt, true, false, std::nullopt,
          "listRecovered:1" },
        { "an empty list, a kept copy naming a module the device lacks", emptyList, true, false, emptyList,
          "listRecovered:1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The kept copy is a file that outlives the fixture, so one saved in an earlier round has
        // to go before this case sets up its own.
        KeptEffectList::fileFor (ordinaryModel).deleteFile();
        if (c.keptCopy)
        {
            ASSERT_TRUE (KeptEffectList::save (ordinaryModel, keptList()));
        }
        ConnectFixture f (DeviceProfile::ordinary());
        // The device's files are arranged before the start, because the connect acts on what it
        // finds there. Removing the list first gives the cases without one their starting point.
        storeOf (f).remove (listName);
        if (c.deviceList.has_value())
            storeOf (f).store (listName, *c.deviceList, 0);
        if (c.modulePresent)
            storeOf (f).store (onDevice.fileName, moduleFile (onDevice.id), 0);
        f.startServer();
        ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
        runMessageLoopUntil ([] { return false; }, 300); // a few polls
        EXPECT_EQ (f.sw().getState(), DeviceState::Connected);
        EXPECT_EQ (f.received ("Identity"), 1) << "one connect, no retries";

        // A missing file equals a listAfter without a value, so this one check covers a list left
        // as it was, one still absent and one replaced by the kept bytes.
        EXPECT_EQ (storeOf (f).read (listName), c.listAfter);
        EXPECT_TRUE (f.delegate.waitFor (c.told));
        // Adds up the three outcomes, so a second message of a different kind is caught as well.
        EXPECT_EQ (f.delegate.count ("listRecovered:0") + f.delegate.count ("listRecovered:1")
                       + f.delegate.count ("listRecovered:2"),
                   1)
            << "told once";
        // True for the two cases that expect the kept bytes; in the others the effect has to stay
        // unknown to the controller.
        EXPECT_EQ (onDeviceList (f, onDevice.id), c.listAfter == kept);
        const bool restored = c.listAfter == kept;
        EXPECT_EQ (f.logged ("written back from the copy kept"), restored);
        // Holds for the two cases that lack the module: a copy was there but went unused, and the
        // log has to name the module that stopped it.
        if (c.keptCopy && ! restored)
        {
            EXPECT_TRUE (f.logged ("its module \"ONLYDEV1.VD2\" is not on the device"));
        }
    }
}

TEST (EffectListRecovery, AnUnplugDuringAListWriteClaimsNothingAndTheNextConnectGivesTheListBack)
{
    ControllerRig::Settings settings;
    settings.transferSilenceMs = 1500; // the unplug, not the silence, ends the list's write
    // No copy is kept at the start, so the list given back at the end has to come from what was
    // saved while this test ran.
    KeptEffectList::fileFor (ordinaryModel).deleteFile();
    ConnectFixture f (DeviceProfile::ordinary(), settings);
    const auto list = bytesOf (keptList());
    // The device begins with a full list and the module it needs, so the first connect has nothing
    // to recover.
    storeOf (f).store (listName, list, 0);
    storeOf (f).store (onDevice.fileName, moduleFile (onDevice.id), 0);
    f.startServer();
    ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
    ASSERT_TRUE (onDeviceList (f, onDevice.id));

    // An effect of the library with its own module file, which the device runs.
    VdlEffectList scratch;
    // The effect has to pass for one the device can run: it takes over the device's own
    // capabilities with the versions set to zero, and is marked as loaded with a module file on
    // disk.
    auto* added = scratch.findOrCreate ("NEWFX.VD2", 100);
    added->id = 0x07000303;
    added->capabilities = f.sw().getEffectSupport();
    added->capabilities.versions.fill (0);
    const auto moduleOnDisk = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("NEWFX.vd2");
    ASSERT_TRUE (moduleOnDisk.replaceWithText ("module"));
    added->localPath = moduleOnDisk.getFullPathName().toStdString();
    added->loadState = VdlEffect::loaded;
    // Starts at 2; the later check for a value other than 0 would fail if the interrupted write
    // had been counted as done.
    added->availability = 2;

    FileSystemFaults silent;
    // Limits the fault to the list file, so that the effect's own module still gets through and
    // the list's first chunk is the one left unanswered.
    silent.onlyFile = listName;
    silent.silentChunk = 1;
    f.device().getFileSystem().setFaults (silent);
    f.sw().addEffect (added);
    // The simulator sets this back to 0 once the fault has struck, which marks the moment when the
    // list's write waits for an answer. An earlier unplug would miss it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.device().getFileSystem().getFaults().silentChunk == 0; }, 10000))
        << "the list's write reached the device";
    f.device().unplug();
    // Both have to hold: the pending write is finished with, and the controller has left
    // Connected.
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        return f.sw().getPendingFxWrites() == 0 && f.sw().getState() != DeviceState::Connected;
    }, 30000));
    EXPECT_NE (added->availability, 0) << "not claimed";
    EXPECT_FALSE (f.sw().getDeviceEffects().contains (added));
    // The old list is already gone from the device while the new one is being written, so a cut at
    // this point leaves none.
    EXPECT_FALSE (storeOf (f).contains (listName)) << "the device was cut off without its list";
    EXPECT_TRUE (f.logged ("The device is gone: its effect list is given back at the next connect"));

    // The fault, the command record and the delegate's messages are cleared before the plug, so
    // that what is checked below belongs to the second connect.
    f.device().getFileSystem().setFaults ({});
    f.device().clearReceived();
    f.delegate.clear();
    f.device().plug();
    ASSERT_TRUE (f.waitForState (DeviceState::Connected));
    // This is the list from before the change, without the new effect, since the write that would
    // have added it was not confirmed.
    EXPECT_EQ (storeOf (f).read (listName), list) << "the list the device confirmed is back";
    EXPECT_TRUE (f.delegate.waitFor ("listRecovered:0"));
    EXPECT_TRUE (onDeviceList (f, onDevice.id));
    EXPECT_FALSE (f.sw().getDeviceEffects().contains (added));
    EXPECT_EQ (f.received ("Identity"), 1);
}
