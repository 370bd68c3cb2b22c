/*
 * Checks the queries a DevicePatch answers about its slots, units and bit words, and the numbering
 * done by PatchBank. The patch queries depend on controller state reached through the installed
 * PatchQueryContext, so the fixture installs a fake before each test and removes it afterwards.
 * Tests set the fake's public fields and the patch's words, then compare the answers. Effect
 * records come from a shared list that is dropped after each fixture test.
 */
#include "protocol/patch/DevicePatch.h"
#include "protocol/effects/EffectRegistry.h"
#include "protocol/patch/PatchBank.h"
#include "protocol/patch/PatchQueryContext.h"
#include "protocol/effects/VdlEffectList.h"

#include <gtest/gtest.h>

#include <memory>

#include <map>

namespace
{
// The controller state the queries read, set by each test.
class FakeDeviceState : public PatchQueryContext
{
public:
    int getMaxUnits() const override { return maxUnits; }
    uint32_t getDeviceId() const override { return deviceId; }
    // A setting the test never stored reads as off, so clearing the map turns all of them off.
    bool isGlobalSettingOn (int type) const override
    {
        auto it = settings.find (type);
        return it != settings.end() && it->second;
    }
    VdlEffectList* getDeviceEffects() const override { return &deviceEffects; }
    const VdlEffectList* getCurrentModelEffects() const override { return hasModel ? &modelEffects : nullptr; }
    VdlEffect* getBypassEffect() const override { return &bypass; }
    // Slots map to the unit of the same index unless the test enters another one in unitOfSlot.
    unsigned unitIndexOfSlot (unsigned slot) const override
    {
        auto it = unitOfSlot.find (slot);
        return it != unitOfSlot.end() ? it->second : slot;
    }

    int maxUnits = 11;
    uint32_t deviceId = 0x6E001A00;
    std::map<int, bool> settings;
    // Mutable because the const getter hands out a non-const pointer, through which getEffects can
    // add records.
    mutable VdlEffectList deviceEffects;
    VdlEffectList modelEffects;
    bool hasModel = true;
    mutable VdlEffect bypass;
    std::map<unsigned, unsigned> unitOfSlot;
};

// The test's records, one per id, so that finds by id are unambiguous; the list goes with the
// test, so the next one starts with fresh records.
std::unique_ptr<VdlEffectList> keeper;

// A record of the registry with the given id.
VdlEffect* effectWithId (uint32_t id)
{
    if (keeper == nullptr)
        keeper = std::make_unique<VdlEffectList>();
    if (auto* existing = keeper->findById (id))
        return existing;
    auto* effect = keeper->findOrCreate ("QUERY" + std::to_string (id) + ".VD2", 0);
    effect->id = id;
    return effect;
}

struct PatchQueries : ::testing::Test
{
    void SetUp() override
    {
        state.bypass.name = "Bypass";
        PatchQueryContext::install (&state);
    }
    void TearDown() override
    {
        // The context is uninstalled while state still exists; otherwise the installed pointer
        // would outlive the fixture member it points to.
        PatchQueryContext::install (nullptr);
        keeper.reset();
    }

    static DevicePatch twoSlotPatch()
    {
        DevicePatch patch;
        patch.slotCount = 3;
        // One effect over two slots, then an empty slot: id 1 marks the continuation of the slot
        // before it and id 0 an empty slot. There are three slots but two unit entries, which the
        // tests use for the out-of-range cases.
        patch.slotEffectIds = { 0x01000020, 1, 0 };
        patch.unitParams.resize (2);
        patch.unitParams[0].effectId = 0x01000020;
        patch.unitParams[0].spansNextSlot = true;
        return patch;
    }

    FakeDeviceState state;
};
} // namespace

TEST_F (PatchQueries, TwoSlotEffect)
{
    auto* drive = effectWithId (0x01000020);
    state.deviceEffects.add (drive);
    const auto patch = twoSlotPatch();

    // The first slot reports 1 although its entry has spansNextSlot set; the slot after it reports
    // 2.
    EXPECT_EQ (patch.getSlotSpan (0), 1);
    EXPECT_EQ (patch.getSlotSpan (1), 2);
    EXPECT_EQ (patch.getSlotSpan (2), 0) << "beyond the unit entries";
    EXPECT_FALSE (patch.isContinuationSlot (0));
    EXPECT_TRUE (patch.isContinuationSlot (1));
    EXPECT_FALSE (patch.isContinuationSlot (7));
    // Three slots give two effects: the continuation slot adds no entry, and the empty slot adds
    // Bypass.
    EXPECT_EQ (patch.getEffects(), (std::vector<VdlEffect*> { drive, &state.bypass }));
}

TEST_F (PatchQueries, EffectsKeepOneEntryPerUnit)
{
    auto* known = effectWithId (0x02000031);
    DevicePatch patch;
    patch.slotEffectIds = { 0x0900DEAD, 0x02000031, 0 };

    // getEffects also changes state: a known effect missing from the device's list is added to it,
    // while a placeholder for an unknown id is not.
    const auto effects = patch.getEffects();
    ASSERT_EQ (effects.size(), 3u);
    EXPECT_EQ (effects[0]->id, 0x0900DEADu) << "an unknown id gets a placeholder carrying it";
    EXPECT_FALSE (state.deviceEffects.contains (effects[0]));
    EXPECT_EQ (effects[1], known) << "taken over from the registry";
    EXPECT_TRUE (state.deviceEffects.contains (known));
    EXPECT_EQ (effects[2], &state.bypass);

    // The model's list: continuation ids included, ids without an effect skipped.
    state.modelEffects.add (known);
    patch.slotEffectIds = { 1, 0x02000031, 0x0900DEAD };
    EXPECT_EQ (patch.getModelEffects(), std::vector<VdlEffect*> { known });
    state.hasModel = false;
    EXPECT_TRUE (patch.getModelEffects().empty());
}

TEST_F (PatchQueries, WithoutADeviceEverySlotIsEmpty)
{
    PatchQueryContext::install (nullptr);
    auto patch = twoSlotPatch();
    // Bits 0 to 10 are set, so a clear bit cannot be why isThirdParamFlagged returns false for
    // slots 0, 1 and 5.
    patch.patchWords[6] = 0x7FF;
    for (unsigned slot : { 0u, 1u, 5u, 40u })
    {
        EXPECT_TRUE (patch.isSlotEmpty (slot)) << slot;
        // A mask of 0 has no bit to match, so true here comes from the range rule: without a
        // device, every slot counts as out of range.
        EXPECT_TRUE (patch.isUnitBitSet (slot, 0)) << slot;
        EXPECT_FALSE (patch.isCategory11UnitAllowed (slot)) << slot;
        EXPECT_FALSE (patch.isThirdParamFlagged (slot, 2)) << slot;
    }
    const auto effects = patch.getEffects();
    ASSERT_EQ (effects.size(), 2u);
    // Compared by name, since the Bypass record cannot be the fake's when no context is installed.
    EXPECT_EQ (effects[1]->name, "Bypass");
}

TEST_F (PatchQueries, SlotsAndBits)
{
    state.maxUnits = 9;
    auto patch = twoSlotPatch();
    EXPECT_FALSE (patch.isSlotEmpty (0));
    EXPECT_TRUE (patch.isSlotEmpty (2));
    EXPECT_TRUE (patch.isSlotEmpty (5)) << "below max but beyond the slot list";
    EXPECT_TRUE (patch.isSlotEmpty (9));

    // Bit n of the mask stands for slot n: 0x8 is bit 3, so slot 3 matches and slot 2 does not.
    EXPECT_TRUE (patch.isUnitBitSet (3, 0x8));
    EXPECT_FALSE (patch.isUnitBitSet (2, 0x8));
    EXPECT_TRUE (patch.isUnitBitSet (9, 0)) << "at or beyond max";

    // Bit 1 of word 6 flags slot 1. The flag applies to parameter index 2 alone, and it is ignored
    // until the patch has three unit entries.
    patch.patchWords[6] = 0x2;
    EXPECT_FALSE (patch.isThirdParamFlagged (1, 2)) << "needs three unit entries";
    patch.unitParams.resize (3);
    EXPECT_TRUE (patch.isThirdParamFlagged (1, 2));
    EXPECT_FALSE (patch.isThirdParamFlagged (1, 1));
    EXPECT_FALSE (patch.isThirdParamFlagged (0, 2));
    EXPECT_FALSE (patch.isThirdParamFlagged (3, 2)) << "beyond the slot count";
}

TEST_F (PatchQueries, MarkedUnits)
{
    auto patch = twoSlotPatch();
    // 0x6 sets bits 1 and 2, so the search finds slot 1 first.
    patch.patchWords[18] = 0x6;
    EXPECT_TRUE (patch.isUnitMarked (1));
    EXPECT_FALSE (patch.isUnitMarked (0));
    EXPECT_EQ (patch.findFirstMarkedUnit(), 1);

    patch.patchWords[18] = 0x8; // slot 3, beyond the slot count
    EXPECT_EQ (patch.findFirstMarkedUnit(), -1);

    // With this device id the marks are ignored, even though bit 1 is set.
    state.deviceId = 0x6E001900;
    patch.patchWords[18] = 0x2;
    EXPECT_FALSE (patch.isUnitMarked (1));
    EXPECT_EQ (patch.findFirstMarkedUnit(), -1);

    state.deviceId = 1;
    // Bit 1 of word 18 is still set, but with no slots the search finds nothing.
    patch.slotCount = 0;
    EXPECT_EQ (patch.findFirstMarkedUnit(), -1);
}

TEST_F (PatchQueries, DeviceRequirementsAndCategory11)
{
    auto* category11 = effectWithId (0x0B000010);
    state.deviceEffects.add (category11);
    DevicePatch patch;
    patch.slotCount = 2;
    patch.slotEffectIds = { 0x0B000010, 0x0B000010 };

    // Here a is setting 10, paired with word 3, and b is setting 11, paired with word 4. Slot 1 is
    // refused where its bit, 0x2, is set in a word whose setting is on. The requirements fail when
    // a is on and word 3 is 0, or when both are on and word 4 is 0. The last row shows that b
    // alone demands nothing.
    const struct
    {
        bool a, b;
        uint32_t word3, word4;
        bool allowedAtSlot1;
        bool meets;
    } cases[] = {
        { false, false, 0x2, 0x2, true, true },
        { true, false, 0x0, 0x2, true, false },  // slot bit of word 4 set, B off: allowed
        { true, false, 0x2, 0x0, false, true },
        { true, true, 0x1, 0x2, false, true },
        { true, true, 0x1, 0x1, true, true },
        { true, true, 0x1, 0x0, true, false },
        { false, true, 0x0, 0x0, true, true },
    };
    for (const auto& c : cases)
    {
        state.settings[10] = c.a;
        state.settings[11] = c.b;
        patch.patchWords[3] = c.word3;
        patch.patchWords[4] = c.word4;
        EXPECT_EQ (patch.isCategory11UnitAllowed (1), c.allowedAtSlot1) << c.a << c.b << c.word3 << c.word4;
        EXPECT_EQ (patch.meetsDeviceRequirements(), c.meets) << c.a << c.b << c.word3 << c.word4;
    }

    state.settings.clear();
    EXPECT_FALSE (patch.isCategory11UnitAllowed (11)) << "at max";
    // The two slots give two units, so unit index 5 has no effect to check.
    state.unitOfSlot[1] = 5;
    EXPECT_FALSE (patch.isCategory11UnitAllowed (1)) << "no such unit";
    patch.slotEffectIds = { 0x0B000010, 0 };
    state.unitOfSlot.clear();
    EXPECT_FALSE (patch.isCategory11UnitAllowed (1)) << "Bypass is not category 11";
}

TEST_F (PatchQueries, Category26Conflicts)
{
    state.deviceEffects.add (effectWithId (0x1A000010));
    DevicePatch patch;
    patch.slotEffectIds = { 0x1A000010 };

    // Both effects have the top id byte 0x1A, which is 26. While 0x1A000010 is in the slot, use of
    // words 14 and 16 is no conflict for the new effect, but word 15 or 17 is.
    const struct
    {
        std::vector<size_t> words;
        bool conflict;
    } cases[] = {
        { {}, false }, { { 14 }, false }, { { 16 }, false }, { { 14, 16 }, false },
        { { 15 }, true }, { { 17 }, true }, { { 14, 17 }, true },
    };
    for (const auto& c : cases)
    {
        patch.patchWords.fill (0);
        for (auto w : c.words)
            patch.patchWords[w] = 1;
        EXPECT_EQ (patch.hasCategory26Conflict (0, 0x1A000012), c.conflict) << c.words.size();
    }

    // With no current category-26 effect every group of the new effect counts.
    patch.slotEffectIds = { 0 };
    patch.patchWords.fill (0);
    patch.patchWords[14] = 1;
    EXPECT_TRUE (patch.hasCategory26Conflict (0, 0x1A000012));
    EXPECT_FALSE (patch.hasCategory26Conflict (0, 0x1A000011)) << "group B and D only";
    // A new effect of another category, here 0x0B, never conflicts, even with word 14 still set.
    EXPECT_FALSE (patch.hasCategory26Conflict (0, 0x0B000010));
}

TEST (PatchBank, Numbering)
{
    PatchBank bank;
    int b = -1;
    unsigned row = 99;
    int column = -1;
    EXPECT_FALSE (bank.getLocation (37, &b, &row, &column));
    bank.patchesPerBank = 10;
    EXPECT_FALSE (bank.getLocation (37, &b, &row, &column));
    bank.patchesPerRow = 5;
    // 37 / 10 gives bank 3 with 7 left over; 7 / 5 gives row 1, column 2. getSlot reverses it: 3 *
    // 10 + 1 * 5 + 2 = 37. Either divisor being 0 makes getLocation return false, and null outputs
    // are accepted.
    ASSERT_TRUE (bank.getLocation (37, &b, &row, &column));
    EXPECT_EQ (b, 3);
    EXPECT_EQ (row, 1u);
    EXPECT_EQ (column, 2);
    EXPECT_TRUE (bank.getLocation (37, nullptr, nullptr, nullptr));
    EXPECT_EQ (bank.getSlot (3, 1, 2), 37u);
    bank.patchesPerBank = 0;
    EXPECT_FALSE (bank.getLocation (37, &b, &row, &column));
}

TEST (PatchBank, RenumberMarksMovedPatches)
{
    PatchBank bank;
    bank.patches.resize (3);
    bank.patches[0].number = 0;
    bank.patches[0].needsWrite = true;
    bank.patches[1].number = 5;
    bank.patches[2].number = 2;
    // Each number becomes the patch's index, and needsWrite is set anew from whether the number
    // changed. An earlier mark on an unmoved patch is therefore lost.
    bank.renumberPatches();
    EXPECT_EQ (bank.patches[1].number, 1);
    EXPECT_TRUE (bank.patches[1].needsWrite);
    EXPECT_FALSE (bank.patches[0].needsWrite) << "already at its index: mark cleared";
    EXPECT_FALSE (bank.patches[2].needsWrite);
}
