/*
 * Loads a patch of seven slots onto a simulated device and brings the controller to the point
 * where editor tiles can be built over it. The constructor fixes the device's layout and
 * generation; SetUp then loads the patch block, gives controller and device the same effects,
 * fills the display texts, selects patch 0 and settles. All steps share the one rig, so a test
 * edits through its controller and reads the outcome from the messages the device received or from
 * its edit buffer.
 */
#pragma once

#include "controller/core/SW.h"
#include "controller/editing/EditingFixture.h"
#include "support/PatchBlockBuilder.h"
#include "support/PatchMemoryRig.h"
#include "support/TestEnvironment.h"
#include "sim/patches/EditBufferBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace strumwell::test
{
// The editing patch the tile tests run over, on the simulated device: a two-slot looper unit
// (faders, A/B), a plain unit, a rhythm unit whose third knob is the tempo (category 30), a unit
// of category 4, one of category 31 and one outside the device's five-slot display window.
// Every knob has a maximum of 100; the display's value texts follow the edit buffer.
struct TileEffects
{
    // The top byte of an id is its category: 0x1E000112 >> 24 is 30, 0x04000113 >> 24 is 4, and
    // the ids starting with 0x01 fall to the default text MOD.
    static constexpr uint32_t twoSlot = 0x01000110, plain = 0x01000111, rhythm = 0x1E000112, fourth = 0x04000113,
                              thirtyFirst = 0x1F000114, far = 0x01000115;
    // The looper fills slots 0 and 1, the second with the bare id 1, so from there on a slot
    // number is one above its unit number: plain is unit 1 in slot 2, far is unit 5 in slot 6.
    static std::vector<uint32_t> slots() { return { twoSlot, 1, plain, rhythm, fourth, thirtyFirst, far }; }
    static std::string categoryNameOf (uint32_t id)
    {
        switch (id >> 24)
        {
            case 30: return "RHYTHM";
            case 4: return "DYN";
            case 31: return "FILTER";
            default: return "MOD";
        }
    }
    static std::string nameOf (uint32_t id)
    {
        switch (id)
        {
            case twoSlot: return "TwinLoop";
            case plain: return "Chorus";
            case rhythm: return "Rhythm";
            case fourth: return "Comp";
            case thirtyFirst: return "Wah";
            default: return "Delay";
        }
    }
};

class TileDeviceTest : public ::testing::Test
{
protected:
    static PatchMemoryRig::Layout layout (bool embedded)
    {
        PatchMemoryRig::Layout l;
        l.dataLength = 1024; // seven effect records
        l.embedded = embedded;
        return l;
    }

    explicit TileDeviceTest (uint32_t generationBits = 0, bool embedded = false) : rig (layout (embedded))
    {
        if (embedded)
            return; // the layout's own generation
        // The record is copied, changed and set back as a whole, here in the constructor, so that
        // the commands SetUp runs already meet the chosen generation.
        auto values = rig.device().getRecord().get();
        values.patchSupport.generationBits = generationBits;
        rig.device().getRecord().set (values);
    }

    // slotIds and patchWords are virtual; called from here and not from the constructor, they
    // reach the overrides of a derived fixture.
    void SetUp() override
    {
        for (int64_t id : { 0x48, 0x6411, 0x640A })
            rig.controllerRig().run (id);

        std::vector<EdtbRecord> records;
        for (auto id : slotIds())
        {
            EdtbRecord r { true, id, {} };
            // Parameter i starts at 10 + i, so knob 1 shows 11; the looper's second slot holds
            // zeros.
            for (size_t i = 0; i < r.params.size(); ++i)
                r.params[i] = id == 1 ? 0 : (uint32_t) (10 + i);
            records.push_back (r);
        }
        const auto block = PatchBlockBuilder()
                               .generation (3)
                               .name ("Tiles")
                               .slots (slotIds())
                               .text ("TXE1", "tiles")
                               .text ("TXJ1", "tiles")
                               .effectTable (records)
                               .patchWords ("PRM2", patchWords())
                               .build();
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        auto layout = rig.memory().getLayout();
        EXPECT_LE (block.getSize(), layout.dataLength) << "the device would cut the block";
        rig.memory().load (layout, { std::vector<uint8_t> (bytes, bytes + block.getSize()) });

        std::vector<DeviceEffectList::Effect> deviceEffects;
        for (auto id : TileEffects::slots())
        {
            if (id == 1)
                continue;
            auto* e = rig.sw().getDeviceEffects().findOrCreate (TileEffects::nameOf (id), 100);
            e->name = TileEffects::nameOf (id);
            e->id = id;
            e->infoFlags = id == TileEffects::twoSlot ? 1 | 4 : 0;
            e->versionText = TileEffects::categoryNameOf (id);
            e->availability = 0;
            e->dspLoad = 100.0f;
            e->loadState = VdlEffect::loaded;
            DeviceEffectList::Effect device;
            device.fileName = e->name;
            for (uint16_t i = 0; i < 8; ++i)
                device.params.push_back ({ 100, 0, 0, 0 });
            deviceEffects.push_back (device);
        }
        rig.device().getPatches().effects.setEffects (deviceEffects);
        CommandRequest request;
        request.id = 0x6404; // "FX Param Info"
        rig.sw().execute (request);

        auto& display = rig.device().getPatches().display;
        for (int s = 0; s < (int) slotIds().size(); ++s)
        {
            DeviceDisplay::Slot texts;
            texts.looper = s == 0;
            texts.looperText = "PLAY";
            for (int k = 0; k < 4; ++k)
            {
                DeviceDisplay::Knob knob;
                knob.name = "K" + std::to_string (k);
                // Parameter p lies in field p + 2 of a record. The looper's second slot shows
                // parameters 4 to 7, so its knob 0 follows field 6, while knob 0 of the other
                // slots follows field 2.
                knob.followsField = (s == 1 ? 4 + k : k) + 2;
                texts.knobs.push_back (knob);
            }
            display.setSlot (s, texts);
        }
        rig.loadPatches();
        rig.selectOnDevice (0);
        settle();
    }

    // The patch's slots and its first seven words: word 5 marks the looper (slot 0), word 6 the
    // rhythm unit with the tempo knob (slot 3).
    virtual std::vector<uint32_t> slotIds() const { return TileEffects::slots(); }
    // The marks are bits, one for a slot: 1 is bit 0, 8 is bit 3.
    virtual std::vector<uint32_t> patchWords() const { return { 0, 0, 0, 0, 0, 1, 8 }; }

    // Async calls are drained again after the command, as it may queue more; clearing comes last
    // to keep the traffic of the setup out of what a test counts.
    void settle()
    {
        rig.sw().waitForAsyncCalls();
        rig.controllerRig().run (0x44);
        rig.sw().waitForAsyncCalls();
        rig.delegate.clear();
        rig.device().clearReceived();
    }

    // The device's edit-buffer record field of a slot.
    uint32_t bufferField (unsigned slot, unsigned field)
    {
        EditBufferBlock block;
        // An unreadable buffer gives a value no test expects, so a polling caller just tries again
        // until its time runs out.
        if (! block.read (rig.memory().getEditBuffer()))
            return 0xFFFFFFFF;
        return block.getRecordField (slot, field);
    }

    bool waitForChanges (size_t count)
    {
        return runMessageLoopUntil ([&] { return sentChanges (rig.device()).size() >= count; });
    }

    PatchMemoryRig rig;
};
} // namespace strumwell::test
