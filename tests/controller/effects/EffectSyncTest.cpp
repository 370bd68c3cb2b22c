/*
 * Checks what the controller does when it reads the device's effect list: match records with the
 * library, upgrade older modules, fetch modules the library lacks, and report the result.
 * EffectSync loads the library before the tests, and its read() puts a list on the device and runs
 * one full read from a clean start. The tests then compare the file operations the device
 * received, the bytes it holds and the reports in the delegate. The order of operations is part of
 * what is checked, so an extra module search fails a test even when the final state is right.
 */
#include "EffectListFixture.h"

#include "online/ServerConnection.h"
#include "protocol/support/AppUtils.h"
#include "sim/files/FileSystemMessages.h"
#include "support/VdlModuleWriter.h"

using strumwell::test::EffectListBuilder;
using strumwell::test::EffectListFixture;
using strumwell::test::VdlModuleDefinition;
using strumwell::test::VdlModuleWriter;
using Record = EffectListBuilder::Record;

namespace
{
// The four device id bytes read as one number, high byte first: 6E 00 10 00 becomes 0x6E001000.
constexpr uint32_t trx5Id = 0x6E001000;
constexpr uint32_t vx20irId = 0x6E001900;
constexpr uint32_t delayId = 0x05000010;

juce::MemoryBlock listOf (const std::vector<Record>& records)
{
    EffectListBuilder builder;
    // A top byte is at most 0xFF, so 0x100 matches none and the first record opens a section.
    uint32_t category = 0x100;
    for (const auto& r : records)
    {
        // A section opens whenever the top byte changes: 0x05000010 followed by 0x07000077 gives
        // sections 5 and 7. Records of one category must stand together, or that category gets a
        // second section.
        if ((r.id >> 24) != category)
            builder.section (category = r.id >> 24);
        builder.record (r);
    }
    return builder.build();
}

juce::MemoryBlock mysteryModule (uint32_t id)
{
    VdlModuleDefinition definition;
    definition.id = id;
    definition.name = "Mystery";
    definition.categoryText = "MYSTERY";
    // These needs fit the support that SetUp gives the device: generation 0x2, feature 0x1 out of
    // 0x3, and level 1.
    definition.capabilities.generationBits = 0x2;
    definition.capabilities.featureMask = 0x1;
    definition.capabilities.level = 1;
    definition.picture = VdlModuleWriter::drawnPicture ("dot", 8, 8);
    definition.english = VdlModuleDefinition::Language { "Only the device has it.", {}, {}, true, true };
    return VdlModuleWriter::write (definition);
}

class EffectSync : public EffectListFixture
{
protected:
    explicit EffectSync (std::array<uint8_t, 4> deviceId = trx5) : EffectListFixture (deviceId) {}

    void SetUp() override
    {
        EffectListFixture::SetUp();
        loadLibrary();
        identify();
        setEffectSupport (0x2, 0x3, 1); // generation 1
        delay = libraryEffect (trx5Id, "DELAY.VD2");
        ASSERT_NE (delay, nullptr);
        // loadLibrary waits only for the load to finish, so success is checked here. Later tests
        // compare device bytes with this module's local file.
        ASSERT_EQ (delay->loadState.load(), VdlEffect::loaded);
        ASSERT_EQ (delay->versionText, "Delay") << "the module's category text";
        ASSERT_EQ (delay->serverVersionText, "1.01");
        // The device's flush tells in which state the controller writes.
        rig.device().setHandler (SimulatedDevice::makerKey ({ 0x60, 0x09 }), [this] (const SimulatedDevice::Request&) {
            // Takes the state in the middle of the write, which cannot be seen once the read has
            // returned. The handler must still acknowledge, since the controller is waiting for
            // the answer.
            stateAtFlush = sw().getState();
            return SimulatedDevice::Replies { FileSystemMessages::acknowledgement() };
        });
    }

    // The list on the device and read into the controller from a clean start.
    void read (const juce::MemoryBlock& list)
    {
        // Unlike readListAfresh, this keeps the device's other files, so a test can put a module
        // there first. It also does not demand that every effect be available, which some tests
        // expect to be false.
        sw().getDeviceEffects().clear();
        putDeviceFile (listName, list);
        rig.device().clearReceived();
        // Late calls from earlier steps run before the delegate is cleared; otherwise they would
        // be counted as reports of this read.
        sw().waitForAsyncCalls();
        delegate.clear();
        // If this value is still there afterwards, no flush took place.
        stateAtFlush = DeviceState::Disconnected;
        sw().getFxParamInfo (false);
        // The reports arrive through asynchronous calls, so they are waited for before a test
        // counts them.
        sw().waitForAsyncCalls();
    }

    // An older module on the device, the library's newer one upgraded over it.
    void checkUpgrade (VdlEffect& effect, const std::string& oldVersion, const std::string& companion,
                       const std::string& companionSource)
    {
        // An upgrade needs a library version above the device's. Without this check, a changed
        // fixture would show up below as a puzzling list of missing operations.
        ASSERT_GT (effect.version, versionToNumber (juce::String (oldVersion)));
        const Record old { effect.fileName, oldVersion, effect.id, 1, true, {} };
        // Three bytes that differ from the library's module, so the comparison below proves that
        // the file was replaced.
        putDeviceFile (effect.fileName, std::vector<uint8_t> { 1, 2, 3 });
        read (listOf ({ old }));

        std::vector<std::string> expected { "find FLST_SEQ.VT2" };
        if (! companion.empty())
            expected.push_back ("unlink " + companion);
        // The companion goes first, then the module, then the list, then flush and space. For
        // CHORUS on a device that takes icons, "unlink CHORUS.svg" comes before "unlink
        // CHORUS.VD2". There is no "find" for the old module: the version in its record is enough
        // to decide.
        expected.insert (expected.end(), { "unlink " + effect.fileName, "unlink FLST_SEQ.VT2", "flush", "space" });
        EXPECT_EQ (fileOperations(), expected);
        if (! companion.empty())
        {
            // An empty path would make localFileBytes return nothing to compare with, so it is
            // ruled out first.
            ASSERT_FALSE (companionSource.empty());
            EXPECT_EQ (deviceFile (companion), localFileBytes (companionSource));
        }
        EXPECT_EQ (deviceFile (effect.fileName), localFileBytes (effect.localPath));
        const auto category = effect.versionText;
        EXPECT_EQ (deviceFile (listName), bytesOf (listOf ({ { effect.fileName, effect.serverVersionText, effect.id, 1, true, {} } })))
            << "the record replaced with the module's version, the favourite kept";
        // The state is UpgradingFx only while the write runs and is back to Connected when the
        // read is over.
        EXPECT_EQ (stateAtFlush.load(), DeviceState::UpgradingFx);
        EXPECT_EQ (sw().getState(), DeviceState::Connected);
        EXPECT_EQ (delegate.count ("upgraded:" + effect.getDisplayName (true) + " " + oldVersion + "->" + effect.serverVersionText + ";"), 1);
        EXPECT_EQ (effect.versionText, category);
        EXPECT_EQ (effect.deviceVersionText, effect.serverVersionText);
        EXPECT_EQ (effect.availability, 0);
        EXPECT_TRUE (sw().getDeviceEffects().contains (&effect));
    }

    VdlEffect* delay = nullptr;
    // Atomic because the device's handler writes it while the controller is working, and the test
    // reads it afterwards.
    std::atomic<DeviceState> stateAtFlush { DeviceState::Disconnected };
};

// Runs the same setup as the model with VIC companions, whose COMP.VD2 has its file fetched by
// loadLibrary.
class EffectSyncVic : public EffectSync
{
protected:
    EffectSyncVic() : EffectSync (vx20ir) {}
};
} // namespace

TEST_F (EffectSync, AnExactMatchReadsNoModule)
{
    // The test puts no DELAY.VD2 on the device; the record's id and version 1.01 are enough to
    // take the library's effect for it.
    read (listOf ({ { "DELAY.VD2", "1.01", delayId, 1, true, {} } }));
    EXPECT_EQ (fileOperations(), (std::vector<std::string> { "find FLST_SEQ.VT2" }));
    EXPECT_TRUE (sw().allDeviceEffectsAvailable());
    EXPECT_EQ (sw().getDeviceEffects().snapshot(), (std::vector<VdlEffect*> { delay }));
    EXPECT_TRUE (delay->favorite);
    EXPECT_EQ (delay->availability, 0);
    EXPECT_EQ (delegate.count ("upgraded:"), 0);
    EXPECT_EQ (delay->versionText, "Delay") << "the device's version text does not replace the category";
    EXPECT_EQ (delay->deviceVersionText, "1.01");
}

TEST_F (EffectSync, OnlyAnOlderInstalledModuleIsUpgraded)
{
    // On generation 1 no companion is sent, hence the two empty strings.
    checkUpgrade (*delay, "1.00", "", "");

    struct Case
    {
        std::string name;
        Record record;
        int availability;
    };
    // Version 1.00 is older than 1.01, but installed is 0, so the removed effect stays removed
    // with availability 1. Version 1.02 is newer than the library's, so it is not downgraded and
    // counts as installed, availability 0.
    const std::vector<Case> kept {
        { "a removed record", { "DELAY.VD2", "1.00", delayId, 0, false, {} }, 1 },
        { "a newer device version", { "DELAY.VD2", "1.02", delayId, 1, false, {} }, 0 },
    };
    for (const auto& c : kept)
    {
        SCOPED_TRACE (c.name);
        read (listOf ({ c.record }));
        EXPECT_EQ (fileOperations(), (std::vector<std::string> { "find FLST_SEQ.VT2" }));
        EXPECT_EQ (delegate.count ("upgraded:"), 0);
        EXPECT_EQ (sw().getDeviceEffects().snapshot(), (std::vector<VdlEffect*> { delay })) << "the library's record stands for it";
        EXPECT_EQ (delay->availability, c.availability);
        EXPECT_EQ (delay->versionText, "Delay");
        EXPECT_EQ (delay->deviceVersionText, c.record.version);
    }

    // A library effect of a generation the device cannot run is not upgraded either.
    auto* chorus = libraryEffect (trx5Id, "CHORUS.VD2");
    ASSERT_NE (chorus, nullptr);
    // 1.0 is older than the library's CHORUS, as the next test shows by upgrading from it. Only
    // the device's support, still generation 0x2 and level 1, holds the upgrade back.
    read (listOf ({ { "CHORUS.VD2", "1.0", chorus->id, 1, false, {} } }));
    EXPECT_EQ (fileOperations(), (std::vector<std::string> { "find FLST_SEQ.VT2" }));
}

TEST_F (EffectSync, CompanionIconGoesFirstOnGenerationTwoForAnSvgModel)
{
    // Adds generation bit 0x4 and raises the level to 2, which lets CHORUS run and brings in the
    // companion.
    setEffectSupport (0x6, 0x3, 2);
    auto* chorus = libraryEffect (trx5Id, "CHORUS.VD2");
    ASSERT_NE (chorus, nullptr);
    checkUpgrade (*chorus, "1.0", "CHORUS.svg", chorus->icon.svgPath.get());
}

TEST_F (EffectSyncVic, CompanionIrFileGoesFirstOnGenerationTwoForAVicModel)
{
    // The same support as in the svg test; the model alone decides that the companion is a VIC
    // file.
    setEffectSupport (0x6, 0x3, 2);
    auto* comp = libraryEffect (vx20irId, "COMP.VD2");
    ASSERT_NE (comp, nullptr);
    checkUpgrade (*comp, "1.00", "COMP.VIC", comp->icon.vicPath.get());
}

TEST_F (EffectSync, AModuleOnlyTheDeviceHasIsFetchedStoredAndLoaded)
{
    constexpr uint32_t id = 0x07000077;
    const auto module = mysteryModule (id);
    putDeviceFile ("MYSTERY.VD2", module);
    const auto path = ServerConnection::GetVdlFilePath ("MYSTERY", versionToNumber ("3.0"));
    const juce::File local (juce::String::fromUTF8 (path.c_str()));
    ASSERT_TRUE (local.getParentDirectory().createDirectory());
    // The file is already at the path the controller will use, so the fetch has to overwrite it.
    ASSERT_TRUE (local.replaceWithText ("an earlier copy")) << "a read after a restart replaces it";

    read (listOf ({ { "DELAY.VD2", "1.01", delayId, 1, false, {} }, { "MYSTERY.VD2", "3.0", id, 1, true, {} } }));
    // DELAY matches the library and is not searched for; only the unknown module is.
    EXPECT_EQ (fileOperations ("find"), (std::vector<std::string> { "find FLST_SEQ.VT2", "find MYSTERY.VD2" }));
    EXPECT_TRUE (sw().allDeviceEffectsAvailable());
    auto* mystery = sw().getDeviceEffects().findById (id);
    ASSERT_NE (mystery, nullptr);
    // The name and category come from the fetched module, while the device version and the
    // favourite come from the list record.
    EXPECT_EQ (mystery->name, "Mystery");
    EXPECT_EQ (mystery->versionText, "MYSTERY");
    EXPECT_EQ (mystery->deviceVersionText, "3.0");
    EXPECT_EQ (mystery->loadState.load(), VdlEffect::loaded);
    EXPECT_EQ (mystery->localPath, path);
    EXPECT_TRUE (mystery->favorite);
    EXPECT_EQ (mystery->availability, 0);
    EXPECT_EQ (localFileBytes (path), bytesOf (module));
    // Exactly one match means the fetch replaced the earlier copy and did not store a second one
    // beside it.
    EXPECT_EQ (local.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "MYSTERY*"), 1);
    EXPECT_EQ (local.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file left";
}

TEST_F (EffectSync, UnusableOrUnreadableModulesStayOutOfTheList)
{
    // The four names after DELAY cannot serve as plain file names: a parent path, an empty name,
    // dots only and a backslash. GONE.VD2 is a valid name without a file behind it.
    const std::vector<Record> records {
        { "DELAY.VD2", "1.01", delayId, 1, false, {} },
        { "../x", "1.0", 0x050000F1, 1, false, {} },
        { "", "1.0", 0x050000F2, 1, false, {} },
        { "...", "1.0", 0x050000F3, 1, false, {} },
        { "A\\B.VD2", "1.0", 0x050000F4, 1, false, {} },
        { "GONE.VD2", "1.0", 0x050000F5, 1, false, {} }, // not on the device
    };
    for (const auto& r : records)
    {
        SCOPED_TRACE (r.fileName);
        if (r.id == delayId)
            continue;
        // Each bad record is read together with a good one, which shows that it is left out alone
        // and does not cost the list its other effects.
        read (listOf ({ records[0], r }));
        EXPECT_FALSE (sw().allDeviceEffectsAvailable());
        EXPECT_EQ (sw().getDeviceEffects().snapshot(), (std::vector<VdlEffect*> { delay }));
        const auto finds = fileOperations ("find");
        // The list itself is always searched for once. GONE.VD2 adds a second search because only
        // the device can tell that it is missing; the unusable names are turned down before that.
        EXPECT_EQ (finds.size(), r.fileName == "GONE.VD2" ? 2u : 1u) << "no device read for an unusable name";
    }
    read (listOf ({ records[0] }));
    EXPECT_TRUE (sw().allDeviceEffectsAvailable()) << "set again by the next read";
}

TEST_F (EffectSync, AnUpgradeThatRunsOutOfSpaceIsNotReported)
{
    const auto list = listOf ({ { "DELAY.VD2", "1.00", delayId, 1, false, {} } });
    auto faults = files().getFaults();
    faults.outOfSpaceAtOpen = true;
    files().setFaults (faults);
    // The fault does not stop read() from placing the list, which goes straight into the store. It
    // strikes when the controller opens a file to upgrade 1.00 to 1.01.
    read (list);
    EXPECT_TRUE (delegate.waitFor ("storageFull:0"));
    EXPECT_EQ (delegate.count ("upgraded:"), 1) << "told, with no effect in it";
    // Both the device and the controller keep the list with 1.00, so the next read finds the same
    // upgrade still to do.
    EXPECT_EQ (deviceFile (listName), bytesOf (list));
    EXPECT_EQ (bytesOf (sw().getEffectListFile()), bytesOf (list));
    EXPECT_EQ (sw().getState(), DeviceState::Connected);
}

TEST_F (EffectSync, ReadingForAnEmulationChangeLeavesTheDevicesControlsLocked)
{
    setPatchSupport (0x2, 0x1, 9); // embedded
    putDeviceFile (listName, listOf ({ { "DELAY.VD2", "1.01", delayId, 1, false, {} } }));
    // Called directly because read() passes false. With true the effects are read as usual, but
    // the device's controls stay locked afterwards.
    sw().getFxParamInfo (true);
    EXPECT_FALSE (rig.device().isUiEnabled());
    EXPECT_EQ (sw().getDeviceEffects().snapshot(), (std::vector<VdlEffect*> { delay }));
}

TEST_F (EffectSync, AMissingListFileIsReadAsAnEmptyListAndSaidSo)
{
    files().store().remove (listName);
    delegate.clear();
    EXPECT_NO_THROW (sw().getFxParamInfo (false));
    EXPECT_TRUE (sw().getDeviceEffects().snapshot().empty());
    // The number tells the outcomes apart: 0 when a kept list was given back to the device, 2 when
    // there was none and the list counts as empty.
    EXPECT_TRUE (delegate.waitFor ("listRecovered:2")) << "no kept copy: the user hears the list is empty";
    EXPECT_FALSE (files().store().contains (listName)) << "nothing was written";
}
