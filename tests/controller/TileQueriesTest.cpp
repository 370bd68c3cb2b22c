/*
 * Checks what the controller answers about patches and clips: the EffectInfo of one slot, the load
 * of a clip, and whether an effect or a clip fits. A simulated device holds the patches, parameter
 * records, product figures and display texts. Running a command or a display request carries them
 * to the controller, so a change on the device counts after the matching fetch. The slot and
 * placement tests share one four-slot patch whose ids, words and values are picked so that results
 * can be traced by hand. The placement test also edits the controller's own patch words under its
 * data lock.
 */
#include "controller/core/SW.h"
#include "controller/patches/ParamInfoReply.h"
#include "support/PatchBlockBuilder.h"
#include "support/PatchMemoryRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

using strumwell::test::EdtbRecord;
using strumwell::test::PatchBlockBuilder;
using strumwell::test::PatchMemoryRig;

namespace
{
constexpr int64_t paramInfoId = 0x6404;
constexpr int64_t globalDataId = 0x640A;
constexpr int64_t productInfoId = 0x6411;
// The top byte of an id is its category: 0x0B is 11 here, and 0x1E in the placement cases is 30.
constexpr uint32_t markerId = 0x0BFFFFF0;
constexpr uint32_t bit12 = 1u << 12, bit15 = 1u << 15, bit16 = 1u << 16;

// Gives each TilePatch of the process its own number, so two of them never share idA, idB or an
// effect name.
int next()
{
    static std::atomic<int> counter { 0 };
    return counter++;
}

// Each value tells its own index: record (idA, 10) holds 14 at index 4, so a knob that shows the
// wrong parameter also shows a wrong value.
EdtbRecord record (uint32_t id, uint32_t base)
{
    EdtbRecord r { true, id, {} };
    for (size_t i = 0; i < r.params.size(); ++i)
        r.params[i] = base + (uint32_t) i;
    return r;
}

// A patch of four slots: A (two slots, a looper unit), B, and C, whose id marks category 11.
// Words: 0 marks slot 0; 1 and 2 slot 2; 5 slot 0 (the looper); 6 slot 3 (its third knob shows
// the tempo).
struct TilePatch
{
    // The block must be in the rig's memory before the patches are loaded. Selecting patch 0 comes
    // last and makes it the editing patch, which the tests ask for with index -1.
    explicit TilePatch (PatchMemoryRig& r) : rig (r)
    {
        const int n = next();
        // Steps of two leave room for idB: n = 0 gives 0x01000100 and 0x01000101, n = 1 gives
        // 0x01000102 and 0x01000103.
        idA = 0x01000100u + (uint32_t) n * 2;
        idB = idA + 1;
        nameA = "TA" + std::to_string (n);
        nameB = "TB" + std::to_string (n);
        nameC = "TC" + std::to_string (n);
        // Slot id 1 marks the continuation of the unit before it, so the four slots hold three
        // units. The words are masks of slots: 4 is 1 << 2, slot 2, and 8 is 1 << 3, slot 3.
        const auto block = PatchBlockBuilder()
                               .generation (3)
                               .name ("Tiles")
                               .slots ({ idA, 1, idB, markerId })
                               .text ("TXE1", "tiles")
                               .text ("TXJ1", "tiles")
                               .effectTable ({ record (idA, 10), { true, 1, {} }, record (idB, 30), record (markerId, 50) })
                               .patchWords ("PRM2", { 1, 4, 4, 0, 0, 1, 8 })
                               .build();
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        auto layout = rig.memory().getLayout();
        rig.memory().load (layout, { std::vector<uint8_t> (bytes, bytes + block.getSize()) });

        effect (nameA, idA, 1 | 4);
        effect (nameB, idB, 0);
        effect (nameC, markerId, 0);

        // The tempo changes on the device first; the global data command then brings it to the
        // controller, where a tempo knob has to show 133.
        auto values = rig.device().getPatches().settings.get();
        values.tempo = 133;
        rig.device().getPatches().settings.set (values);
        rig.controllerRig().run (globalDataId);
        rig.loadPatches();
        rig.selectOnDevice (0);
    }

    // Fills the record in the controller's own effect list and marks it loaded. The infoFlags come
    // back through GetEffect: A's 1 | 4 turns into bits 6 and 7 of the slot's flags.
    void effect (const std::string& name, uint32_t id, uint32_t infoFlags)
    {
        auto* e = rig.sw().getDeviceEffects().findOrCreate (name, 100);
        e->name = name;
        e->id = id;
        e->infoFlags = infoFlags;
        e->versionText = "DYN";
        e->loadState = VdlEffect::loaded;
    }

    // The device's parameter records (flag words) for the three effects, then its display texts.
    void deviceShows (const std::map<std::string, std::vector<uint32_t>>& flagWords, const std::string& secondOnOff)
    {
        std::vector<DeviceEffectList::Effect> effects;
        // All three effects are listed on each call. One that flagWords does not name gets no
        // parameter records, which also clears what an earlier call gave it, and its knobs then
        // read "Dummy".
        for (const auto& name : { nameA, nameB, nameC })
        {
            DeviceEffectList::Effect e;
            e.fileName = name;
            auto it = flagWords.find (name);
            if (it != flagWords.end())
                for (size_t i = 0; i < it->second.size(); ++i)
                    e.params.push_back ({ (uint16_t) i, 0, 0, it->second[i] });
            effects.push_back (e);
        }
        rig.device().getPatches().effects.setEffects (effects);
        CommandRequest request;
        request.id = paramInfoId;
        rig.sw().execute (request);

        auto& display = rig.device().getPatches().display;
        for (int s = 0; s < 4; ++s)
        {
            DeviceDisplay::Slot texts;
            // Slot 0 alone reports a looper, so a looper state seen on slot 1 can only have come
            // from its first slot.
            texts.looper = s == 0;
            texts.looperText = "PLAY";
            texts.onOff = s == 1 ? secondOnOff : "1";
            // The texts name their place: knob 2 of slot 3 is "K32" with the value "v2", so a text
            // from another slot is noticed.
            for (int k = 0; k < 4; ++k)
                texts.knobs.push_back ({ "K" + std::to_string (s) + std::to_string (k), "v" + std::to_string (k) });
            display.setSlot (s, texts);
        }
        // Comes after the slots are set, since this request is what brings the new texts to the
        // controller.
        rig.sw().requestDisplayParams (255, false, 0);
    }

    PatchMemoryRig& rig;
    uint32_t idA = 0, idB = 0;
    std::string nameA, nameB, nameC;
};

// Builds one flag word per parameter record, 0 unless listed. An index in flagged must stay below
// count, because the write is not range-checked: with 6 words, 5 is the highest.
std::vector<uint32_t> plain (size_t count, std::map<size_t, uint32_t> flagged = {})
{
    std::vector<uint32_t> words (count, 0);
    for (const auto& [index, flags] : flagged)
        words[index] = flags;
    return words;
}
} // namespace

// Each case replaces the device's records and texts, reads one slot and compares its four knobs.
// The expected index of a knob also selects its expected value and flag word, so one wrong choice
// of parameter fails several checks.
TEST (GetEffect, KnobsFollowTheDevicesRecordsAndTexts)
{
    PatchMemoryRig rig;
    TilePatch patch (rig);

    struct Case
    {
        const char* what;
        uint8_t slot;
        char effect; // 'A', 'B' or 'C': whose records the case sets
        std::vector<uint32_t> flags;
        std::string secondOnOff;
        std::array<int, 4> indices;
        int dummyKnob; // -1: none
        int tempoKnob; // -1: none
    };
    // Traced for slot 3: C's values start at 50, so knob 3, moved to index 5, shows 55. Knob 2
    // keeps index 2 but shows 133 instead of 52, because word 6 names slot 3.
    const std::vector<Case> cases {
        { "a continuation slot shows the parameters from 4", 1, 'A', plain (8), "1", { 4, 5, 6, 7 }, -1, -1 },
        { "bit 12 with the second slot on", 0, 'A', plain (8, { { 0, bit12 }, { 1, bit12 } }), "1", { 2, 3, 4, 5 }, -1, -1 },
        { "bit 12 with the second slot off", 0, 'A', plain (8, { { 0, bit12 }, { 1, bit12 } }), "0", { 0, 1, 2, 3 }, -1, -1 },
        { "bit 15 shifts a continuation slot down", 1, 'A', plain (8, { { 6, bit15 } }), "1", { 3, 4, 5, 6 }, -1, -1 },
        { "knob 3 of a continuation slot: the first bit-16 record", 1, 'A', plain (8, { { 6, bit15 }, { 2, bit16 } }), "1",
          { 3, 4, 5, 2 }, -1, -1 },
        { "knob 3 moves to the first bit-15 record; knob 2 shows the tempo", 3, 'C', plain (6, { { 5, bit15 } }), "1",
          { 0, 1, 2, 5 }, -1, 2 },
        { "three records leave knob 3 a dummy", 2, 'B', plain (3), "1", { 0, 1, 2, 3 }, 3, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto& name = c.effect == 'A' ? patch.nameA : c.effect == 'B' ? patch.nameB : patch.nameC;
        patch.deviceShows ({ { name, c.flags } }, c.secondOnOff);
        // Must match the bases given to record() in TilePatch.
        const uint32_t base = c.effect == 'A' ? 10 : c.effect == 'B' ? 30 : 50;

        // A new record for each case: GetEffect leaves fields it has nothing for as they were, so
        // a reused one could carry over the previous case's data.
        EffectInfo info;
        ASSERT_TRUE (rig.sw().GetEffect (info, c.slot, -1));
        EXPECT_TRUE (info.valid);
        EXPECT_EQ (info.name, name);
        EXPECT_EQ (info.slot, c.slot);
        ASSERT_EQ (info.params.size(), 4u);
        for (int k = 0; k < 4; ++k)
        {
            SCOPED_TRACE (k);
            const auto& knob = info.params[(size_t) k];
            EXPECT_EQ (knob.paramIndex, c.indices[(size_t) k]);
            EXPECT_EQ (knob.isTempo, k == c.tempoKnob);
            // A dummy knob still has its index, 3, but the case has just three flag words. Going
            // on to the checks below would read past their end.
            if (k == c.dummyKnob)
            {
                EXPECT_EQ (knob.name, "Dummy");
                continue;
            }
            EXPECT_EQ (knob.name, "K" + std::to_string (c.slot) + std::to_string (k));
            // The raw record belongs to the index shown, and this holds for the tempo knob too,
            // though its value comes from elsewhere.
            EXPECT_EQ (knob.deviceParam,
                       ParamInfoReply::paramElement ((uint16_t) c.indices[(size_t) k], 0, 0, c.flags[(size_t) c.indices[(size_t) k]]));
            if (k == c.tempoKnob)
            {
                EXPECT_EQ (knob.value, 133);
                EXPECT_EQ (knob.valueText, "133");
            }
            else
            {
                EXPECT_EQ (knob.value, (int) base + c.indices[(size_t) k]);
                EXPECT_EQ (knob.valueText, "v" + std::to_string (k));
            }
        }
    }

    // The continuation slot takes the looper state of its first slot, and a looper unit is on
    // while the looper plays.
    EffectInfo second;
    // The last case's texts still apply: they set the second slot to "1", hence secondOn.
    ASSERT_TRUE (rig.sw().GetEffect (second, 1, -1));
    // Counts units, not slots: slot 1 is still part of unit 0.
    EXPECT_EQ (second.unitIndex, 0u);
    EXPECT_EQ (second.looperState, 4);
    EXPECT_TRUE (second.active);
    EXPECT_TRUE (second.secondOn);
    EXPECT_FALSE (second.secondOff);
}

TEST (GetEffect, PlacementFlagsRefillsAndRefusals)
{
    PatchMemoryRig rig;
    TilePatch patch (rig);
    patch.deviceShows ({}, "1");

    // As numbers: 452, 448, 24 and 1568. Slot 1 shares A's INFO bits and looper bit with slot 0
    // but not bit 2, since word 0 names slot 0 alone.
    const std::array<int, 4> expected {
        (1 << 2) | (1 << 6) | (1 << 7) | (1 << 8), // word 0, the effect's INFO bits 0 and 2, the looper word
        (1 << 6) | (1 << 7) | (1 << 8),            // a continuation slot: the looper bit of its first slot
        (1 << 3) | (1 << 4),                       // words 1 and 2
        (1 << 5) | (1 << 9) | (1 << 10),           // word 6, a category-11 unit allowed, the marker id
    };
    for (uint8_t slot = 0; slot < 4; ++slot)
    {
        EffectInfo info;
        ASSERT_TRUE (rig.sw().GetEffect (info, slot, -1));
        EXPECT_EQ (info.flags, expected[slot]) << "slot " << (int) slot;
    }

    // A refill updates the four records in place: what this call does not write stays.
    EffectInfo info;
    ASSERT_TRUE (rig.sw().GetEffect (info, 3, -1));
    EXPECT_EQ (info.effectId, markerId);
    EXPECT_EQ (info.category, 11u);
    EXPECT_EQ (info.versionText, "DYN");
    // Two marks to tell written fields from untouched ones: the text has to be replaced by the
    // next call, the record bytes have to survive it.
    info.params[1].valueText = "kept?";
    info.params[0].deviceParam.fill (0xEE);
    ASSERT_TRUE (rig.sw().GetEffect (info, 2, -1));
    // Still four: a refill must not append another four knobs.
    ASSERT_EQ (info.params.size(), 4u);
    EXPECT_EQ (info.effectId, patch.idB);
    EXPECT_EQ (info.params[1].valueText, "v1") << "the display text is written";
    EXPECT_EQ (info.params[0].deviceParam[8], 0xEE) << "B has no parameter records: the old record stays";
    EXPECT_EQ (info.params[0].name, "Dummy");

    // Refusals leave the record exactly as it was.
    const auto before = info;
    // Patch index 7 does not exist, and -2 shows that -1 is not just one of many negative values
    // accepted. Slot 4 is the first behind the last slot.
    for (const auto& [slot, index] : std::vector<std::pair<uint8_t, int>> { { 0, 7 }, { 0, -2 }, { 4, -1 }, { 200, -1 } })
    {
        EXPECT_FALSE (rig.sw().GetEffect (info, slot, index)) << (int) slot << " in " << index;
        EXPECT_EQ (info.effectId, before.effectId);
        EXPECT_EQ (info.slot, before.slot);
        ASSERT_EQ (info.params.size(), 4u);
        EXPECT_EQ (info.params[1].valueText, before.params[1].valueText);
    }
    EXPECT_TRUE (rig.logged ("Error in GetEffect: invalid patch index [7]"));
    // The 3 equals the number of units, not of slots, as A covers two slots; the 4 is the slot
    // asked for.
    EXPECT_TRUE (rig.logged ("Error in GetEffect: <fx.size() [3] <= effectIx [4]>"));
}

// No TilePatch is built, so nothing has been selected for editing, and the record must stay as
// constructed.
TEST (GetEffect, NoEditingPatchGivesFalse)
{
    PatchMemoryRig rig;
    EffectInfo info;
    EXPECT_FALSE (rig.sw().GetEffect (info, 0, -1));
    EXPECT_FALSE (info.valid);
    EXPECT_TRUE (info.params.empty());
}

// The product figures reach the controller through the product info command, so each new capacity
// is followed by a run before the load is asked for again.
TEST (ClipDspLoad, SumsTheEffectsAgainstTheCapacityAndIsZeroWhileItIsUnknown)
{
    PatchMemoryRig rig;
    VdlEffect a, b;
    a.dspLoad = 10.0f;
    b.dspLoad = 10.0f;
    ClipData clip;
    clip.effects = { &a, &b };

    EXPECT_EQ (rig.sw().getClipDspLoad (clip), 0.0f) << "no product figures yet";

    DeviceEffectList::Product product;
    product.capacity = 100;
    rig.device().getPatches().effects.setProduct (product);
    rig.controllerRig().run (productInfoId);
    // Two effects of 10 against a capacity of 100 give 20; the tolerance allows for float
    // rounding.
    EXPECT_NEAR (rig.sw().getClipDspLoad (clip), 20.0f, 1e-4);
    EXPECT_EQ (rig.sw().getClipDspLoad (ClipData {}), 0.0f);

    // A capacity of 0 counts as unknown, so the result is a plain 0 and not a division by it.
    product.capacity = 0;
    rig.device().getPatches().effects.setProduct (product);
    rig.controllerRig().run (productInfoId);
    EXPECT_EQ (rig.sw().getClipDspLoad (clip), 0.0f);
}

// Asks for the same patch with single words or the setting changed. The slot and the category of
// the id decide which rule applies.
TEST (CanPlaceEffect, ByCategory)
{
    PatchMemoryRig rig;
    TilePatch patch (rig);
    // Stands for "change no word", so a case cannot use 99 as a real word index.
    constexpr uint32_t noWord = 99;

    struct Case
    {
        const char* what;
        uint32_t id;
        uint8_t slot;
        uint32_t word = noWord; // a patch word the case changes, and its value
        uint32_t value = 0;
        bool settingA = false;
        bool expected = false;
    };
    // Words 5 and 6 block their category in the whole patch: word 6 is 8, which names slot 3, yet
    // category 30 is refused at slot 2. Slot 4 equals the slot count and means appending. Word 14
    // is not among the seven the block sets, so it is 0 until a case writes it.
    const std::vector<Case> cases {
        { "the invalid id", 0xFFFFFFFF, 2, noWord, 0, false, false },
        { "appended behind the last slot", 0x01000999, 4, noWord, 0, false, true },
        { "the same category", 0x01000999, 2, noWord, 0, false, true },
        { "another category without a rule", 0x05000001, 0, noWord, 0, false, true },
        { "category 4 on a device that is not embedded", 0x04000001, 2, noWord, 0, false, true },
        { "category 11 over category 11 where it is allowed", 0x0B000001, 3, noWord, 0, false, false },
        { "category 11 while the device needs nothing", 0x0B000001, 2, noWord, 0, false, false },
        { "category 11 while setting 10 is on and word 3 is 0", 0x0B000001, 2, noWord, 0, true, true },
        { "category 11 while setting 10 is on and word 3 is set", 0x0B000001, 2, 3, 1, true, false },
        { "category 30 while word 6 is set", 0x1E000001, 2, noWord, 0, false, false },
        { "category 30 while word 6 is 0", 0x1E000001, 2, 6, 0, false, true },
        { "category 31 while word 5 is set", 0x1F000001, 2, noWord, 0, false, false },
        { "category 31 while word 5 is 0", 0x1F000001, 2, 5, 0, false, true },
        { "category 26 whose group word is set", 0x1A000010, 2, 14, 1, false, false },
        { "category 26 whose group words are 0", 0x1A000010, 2, noWord, 0, false, true },
    };

    // A copy, put back before each case so that no case sees a word changed by an earlier one.
    const auto words = rig.sw().getEditingPatch()->patchWords;
    for (const auto& c : cases)
    {
        {
            // The lock covers the edit of the shared patch and setting, and is released before the
            // query runs.
            std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
            auto* editing = rig.sw().getEditingPatch();
            editing->patchWords = words;
            if (c.word != noWord)
                editing->patchWords[c.word] = c.value;
            rig.sw().getDeviceData().settingA = c.settingA;
        }
        EXPECT_EQ (rig.sw().canPlaceEffect (c.id, c.slot), c.expected) << c.what;
    }

    // A clip goes in when each of its effects may stand at every slot of the patch.
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        rig.sw().getEditingPatch()->patchWords = words;
        rig.sw().getDeviceData().settingA = false;
    }
    // Fetches what the device supports. Both effects and the clip then copy those figures, so that
    // support cannot be the reason for a refusal and placement alone decides.
    rig.controllerRig().run (0x48);
    rig.controllerRig().run (0x55);
    const auto support = rig.sw().getEffectSupport();
    VdlEffect anywhere, looper;
    for (auto* e : { &anywhere, &looper })
    {
        e->capabilities.generationBits = support.generationBits;
        e->capabilities.featureMask = support.featureMask;
        e->capabilities.level = support.level;
    }
    anywhere.id = 0x01000999;
    looper.id = 0x1E000001; // word 6 is set: not beside the other units
    ClipData clip;
    clip.generationBits = rig.sw().getPatchSupport().generationBits;
    clip.featureMask = rig.sw().getPatchSupport().featureMask;
    clip.effects = { &anywhere };
    EXPECT_TRUE (rig.sw().canInsertClip (clip));
    // One unfit effect refuses the whole clip, although the first one still fits everywhere.
    clip.effects.push_back (&looper);
    EXPECT_FALSE (rig.sw().canInsertClip (clip));
    EXPECT_TRUE (rig.sw().canInsertClip (ClipData { clip.generationBits, clip.featureMask, "", {}, {}, {} }))
        << "a clip without resolved effects";

    // Kept to the end because it changes the answer for everything after it: the same id at slot 4
    // was accepted in the cases above.
    rig.sw().setState (DeviceState::Loading);
    EXPECT_FALSE (rig.sw().canPlaceEffect (0x01000999, 4)) << "appending needs a connected device";
}

// Starts from a clip that matches the device in all figures and then breaks one condition at a
// time, putting the earlier one right first.
TEST (ClipSupport, TheInvalidIdAndTheCapabilityRecords)
{
    PatchMemoryRig rig;
    rig.controllerRig().run (0x48); // "Support Patch"
    rig.controllerRig().run (0x55); // "Support VDL"
    const auto patchSupport = rig.sw().getPatchSupport();
    const auto effectSupport = rig.sw().getEffectSupport();

    ClipData clip;
    clip.generationBits = patchSupport.generationBits;
    clip.featureMask = patchSupport.featureMask;
    EXPECT_FALSE (rig.sw().isClipUnsupported (clip));

    VdlEffect fits;
    fits.id = 0x01000001;
    fits.capabilities.generationBits = effectSupport.generationBits;
    fits.capabilities.featureMask = effectSupport.featureMask;
    fits.capabilities.level = effectSupport.level;
    // Bypass joins with its own capabilities, not adjusted to the device, and must not change the
    // answer.
    clip.effects = { &fits, &rig.sw().getBypassEffect() };
    EXPECT_FALSE (rig.sw().isClipUnsupported (clip)) << "Bypass is never tested";

    clip.effects.push_back (&rig.sw().getInvalidEffect());
    EXPECT_TRUE (rig.sw().isClipUnsupported (clip));
    EXPECT_FALSE (rig.sw().canInsertClip (clip));

    // Drops the invalid effect, so that the raised level is the one thing left to object to.
    clip.effects = { &fits };
    fits.capabilities.level = (uint8_t) (effectSupport.level + 1);
    EXPECT_TRUE (rig.sw().isClipUnsupported (clip)) << "the effect needs a higher level";
    fits.capabilities.level = effectSupport.level;
    // The complement shares no bit with the device's mask, whatever that mask is. The level was
    // restored just before, so the generations alone cause the refusal.
    clip.generationBits = ~patchSupport.generationBits;
    EXPECT_TRUE (rig.sw().isClipUnsupported (clip)) << "no generation in common with the device's patches";
}
