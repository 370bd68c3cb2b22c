/*
 * Checks how the controller counts patch units against the connected model's effect list, notes
 * which units a patch lacks, and keeps the list stored on the device in step with edits. Tests put
 * patches into the controller's patch list, call a counting or editing method, then read the
 * effect records and new copies of the patches. The last test depends on its order, because each
 * expected device list builds on the records left by the step before.
 */
#include "EffectListFixture.h"

#include "support/VdlModuleWriter.h"

using strumwell::test::EffectListBuilder;
using strumwell::test::EffectListFixture;
using strumwell::test::VdlModuleDefinition;
using strumwell::test::VdlModuleWriter;
using Record = EffectListBuilder::Record;

namespace
{
constexpr uint32_t trx5Id = 0x6E001000;
constexpr uint32_t delayId = 0x05000010;
constexpr uint32_t chorusId = 0x04000020;
constexpr uint32_t mysteryId = 0x07000077;

// Mask and level are fixed, so only the generation bits decide whether a patch fits the support
// given in SetUp: 0x1 shares a bit with it, 0x8 does not and makes the patch incompatible.
DevicePatch patchWith (std::vector<uint32_t> slots, uint32_t generationBits)
{
    DevicePatch patch;
    patch.slotEffectIds = std::move (slots);
    patch.capabilities.generationBits = generationBits;
    patch.capabilities.featureMask = 0x1;
    patch.capabilities.level = 1;
    return patch;
}

class EffectUsage : public EffectListFixture
{
protected:
    // The library must be loaded before libraryEffect can return its records. The assertions are
    // fatal, so no test body runs with a null delay or chorus.
    void SetUp() override
    {
        EffectListFixture::SetUp();
        loadLibrary();
        identify();
        setEffectSupport (0x2, 0x3, 1); // generation 1: Chorus (generation 2) does not run
        setPatchSupport (0x1, 0x1, 9);
        delay = libraryEffect (trx5Id, "DELAY.VD2");
        chorus = libraryEffect (trx5Id, "CHORUS.VD2");
        ASSERT_NE (delay, nullptr);
        ASSERT_NE (chorus, nullptr);
        ASSERT_EQ (chorus->id, chorusId);
    }

    void setPatches (std::vector<DevicePatch> patches)
    {
        std::lock_guard<std::recursive_mutex> guard (sw().getDataLock());
        sw().getPatchList() = std::move (patches);
    }

    // Returns a copy taken under the lock, so results of a later count show only when this is
    // called again.
    DevicePatch patch (size_t n)
    {
        std::lock_guard<std::recursive_mutex> guard (sw().getDataLock());
        return sw().getPatchList()[n];
    }

    VdlEffect* delay = nullptr;
    VdlEffect* chorus = nullptr;
};
} // namespace

TEST_F (EffectUsage, CountsMissingEffectsAndUnsupportedPatches)
{
    // Only Delay joins the model's list. Chorus stays a library record with availability 2, so its
    // id is reported as missing.
    sw().getDeviceEffects().add (delay);
    delay->availability = 0;
    // The model's list holds a module that never loaded (its id still 0): an empty slot is no use of it.
    setPatches ({ patchWith ({ delayId, delayId, 0, chorusId }, 0x1),
                  patchWith ({ delayId, 1, 0x7F000001 }, 0x8), // an id no model effect has; a later generation
                  patchWith ({}, 0x1) });

    sw().countFxUsage (false);
    // Two units in patch 0 and one in patch 1 make 3: repeats count, and so do units of an
    // incompatible patch.
    EXPECT_EQ (delay->usageCount, 3);
    EXPECT_EQ (patch (0).missingEffectIds, (std::vector<uint32_t> { chorusId }));
    EXPECT_TRUE (patch (1).missingEffectIds.empty()) << "only the model's effects are looked up";
    EXPECT_TRUE (patch (2).missingEffectIds.empty());
    EXPECT_FALSE (patch (0).incompatible);
    EXPECT_TRUE (patch (1).incompatible);
    EXPECT_EQ (chorus->availability, 2) << "marked only when asked";
    EXPECT_TRUE (delegate.waitFor ("effects"));

    // With true, a missing effect used by a patch goes from availability 2 to 3, while the
    // available Delay keeps 0.
    sw().countFxUsage (true);
    EXPECT_EQ (chorus->availability, 3);
    EXPECT_EQ (delay->availability, 0);

    // Recounted whole: a patch gone takes its units with it.
    setPatches ({ patchWith ({ delayId }, 0x1) });
    sw().countFxUsage (false);
    EXPECT_EQ (delay->usageCount, 1);
}

TEST_F (EffectUsage, UnavailableEffectsAreRecomputedOnEveryCall)
{
    // This patch is not in the patch list: the call works on the object passed in and replaces the
    // missingEffectIds left there by an earlier call.
    auto pooled = patchWith ({ chorusId, delayId }, 0x1);
    delay->availability = 0;
    EXPECT_TRUE (sw().hasUnavailableEffects (pooled));
    EXPECT_EQ (pooled.missingEffectIds, (std::vector<uint32_t> { chorusId }));

    chorus->availability = 0; // installed meanwhile
    EXPECT_FALSE (sw().hasUnavailableEffects (pooled));
    EXPECT_TRUE (pooled.missingEffectIds.empty());
}

// The whole round: the device's list read, a module only the device has fetched, an old one
// upgraded and the user told; then an effect removed, restored, marked as favourite and a new
// one added, the device's list checked byte for byte after each; the usage counted.
TEST_F (EffectUsage, SynchronisesThenEditsTheDevicesList)
{
    VdlModuleDefinition definition;
    definition.id = mysteryId;
    definition.name = "Mystery";
    definition.categoryText = "MYSTERY";
    definition.capabilities.generationBits = 0x2;
    definition.capabilities.featureMask = 0x1;
    definition.capabilities.level = 1;
    definition.capabilities.versions[0] = 1;
    definition.picture = VdlModuleWriter::drawnPicture ("ring", 8, 8);
    definition.english = VdlModuleDefinition::Language { "Only the device has it.", {}, {}, true, true };
    const auto module = VdlModuleWriter::write (definition);

    Record delayRecord { "DELAY.VD2", "1.00", delayId, 1, false, {} };
    Record mysteryRecord { "MYSTERY.VD2", "3.0", mysteryId, 1, false, {} };
    // The records are captured by reference, so a later change to delayRecord or mysteryRecord
    // changes the bytes the next call returns. A section is the top byte of the id: 0x05000010
    // goes to 5, 0x09000001 to 9.
    auto listOf = [&] (std::vector<Record> extra = {}) {
        EffectListBuilder builder;
        builder.section (5).record (delayRecord).section (7).record (mysteryRecord).end();
        for (const auto& r : extra)
            builder.section (r.id >> 24).record (r);
        return bytesOf (builder.build());
    };
    putDeviceFile (listName, listOf());
    // Finding the library's bytes in place of these three later shows that the upgrade replaced
    // the file, not just the version in the list.
    putDeviceFile ("DELAY.VD2", std::vector<uint8_t> { 1, 0, 0 });
    putDeviceFile ("MYSTERY.VD2", module);
    setPatches ({ patchWith ({ delayId, delayId, chorusId }, 0x1), patchWith ({ delayId, mysteryId }, 0x1) });

    sw().getFxParamInfo (false);
    sw().countFxUsage (true);
    EXPECT_TRUE (delegate.waitFor ("upgraded:Delay 1.00->1.01;"));
    EXPECT_TRUE (sw().allDeviceEffectsAvailable());
    delayRecord.version = "1.01";
    EXPECT_EQ (deviceFile (listName), listOf());
    EXPECT_EQ (deviceFile ("DELAY.VD2"), localFileBytes (delay->localPath));
    auto* mystery = sw().getDeviceEffects().findById (mysteryId);
    ASSERT_NE (mystery, nullptr);
    EXPECT_EQ (localFileBytes (mystery->localPath), bytesOf (module));
    EXPECT_EQ (sw().getDeviceEffects().size(), 2u);

    EXPECT_EQ (delay->usageCount, 3);
    EXPECT_EQ (mystery->usageCount, 0) << "counted through the model's list, which does not know it";
    EXPECT_EQ (chorus->availability, 3);
    EXPECT_EQ (patch (0).missingEffectIds, (std::vector<uint32_t> { chorusId }));

    // Single edits are written in the background, so the device is read only after waitForWrites.
    // Removal deletes the file but keeps the record with installed at 0, which lets the later add
    // restore it in place.
    sw().removeEffect ((int) mysteryId);
    ASSERT_TRUE (waitForWrites());
    mysteryRecord.installed = 0;
    EXPECT_EQ (deviceFile (listName), listOf());
    EXPECT_FALSE (files().store().contains ("MYSTERY.VD2"));
    EXPECT_EQ (mystery->availability, 1);

    sw().addEffect (mystery);
    ASSERT_TRUE (waitForWrites());
    mysteryRecord.installed = 1;
    EXPECT_EQ (deviceFile (listName), listOf()) << "restored in place";
    EXPECT_EQ (deviceFile ("MYSTERY.VD2"), bytesOf (module));

    sw().toggleEffectFavorite ((int) delayId);
    ASSERT_TRUE (waitForWrites());
    delayRecord.favorite = true;
    EXPECT_EQ (deviceFile (listName), listOf());

    auto* fresh = makeEffect ("FRESH.VD2", "1.0", 0x09000001, capability (0x2, 0x1, 1));
    sw().addEffects ({ fresh });
    EXPECT_EQ (sw().getPendingFxWrites(), 0) << "a list of effects is written before the call returns";
    EXPECT_EQ (deviceFile (listName), listOf ({ { "FRESH.VD2", "1.0", 0x09000001, 1, false, { 0xFF, 0xFF, 0xFF } } }));
    EXPECT_EQ (fresh->availability, 0);

    // Replaces both earlier patches, so Delay falls from 3 to 1 and no Chorus unit is left to be
    // missing.
    setPatches ({ patchWith ({ delayId, 0x09000001 }, 0x1) });
    sw().countFxUsage (false);
    EXPECT_EQ (delay->usageCount, 1);
    EXPECT_TRUE (patch (0).missingEffectIds.empty());
}
