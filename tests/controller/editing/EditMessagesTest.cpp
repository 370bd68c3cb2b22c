#include "controller/editing/EditingFixture.h"

#include "support/PatchBlockBuilder.h"

#include "protocol/patch/PatchBlock.h"

#include <future>

using namespace strumwell::test;

namespace
{
class EditMessages : public EditingTest
{
protected:
    explicit EditMessages (PatchMemoryRig::Layout layout = {}, uint32_t generationBits = 0)
        : EditingTest (layout, generationBits)
    {
    }

    // A parameter change the device answers with nothing: its edit buffer is sent once the change
    // has arrived, and answers it.
    bool changeAnsweredByDump (unsigned value, uint8_t param, uint8_t target)
    {
        auto done = std::async (std::launch::async, [&] { return rig.sw().effectParamChange (value, param, target, false); });
        if (! rig.device().waitForReceived (1, 5000))
            return false;
        rig.memory().sendEditBuffer();
        return done.get();
    }

    // Makes the device's edit buffer a chain of units with spans 0, 1, 0 and waits until the
    // controller has taken it in.
    void chainWithSpans010()
    {
        EdtbRecord a { true, 0x01000020, {} }, b { true, 0x01000030, {} }, second { true, 1, {} },
            c { true, 0x01000040, {} };
        const auto block = PatchBlockBuilder()
                               .generation (3)
                               .featureMask (1)
                               .name ("Chain")
                               .slots ({ 0x01000020, 0x01000030, 1, 0x01000040 })
                               .text ("TXE1", "")
                               .text ("TXJ1", "")
                               .effectTable ({ a, b, second, c })
                               .patchWords ("PRM2", { 1, 2, 3, 4, 5, 6, 7, 8 })
                               .build();
        const auto* data = static_cast<const uint8_t*> (block.getData());
        rig.memory().setEditBufferFlag (0);
        rig.memory().setEditBuffer (std::vector<uint8_t> (data, data + block.getSize()));
        rig.memory().sendEditBuffer();
        ASSERT_TRUE (rig.delegate.waitFor ("event:11"));
        settle();
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        ASSERT_EQ (editing().unitParams.size(), 3u);
    }
};

class EmbeddedEditMessages : public EditMessages
{
protected:
    EmbeddedEditMessages() : EditMessages (embeddedLayout()) {}
};

// Generation above 0 without the embedded bit: the two tests part.
class SecondFormEditMessages : public EditMessages
{
protected:
    SecondFormEditMessages() : EditMessages ({}, 0x5) {}
};
} // namespace

TEST_F (EditMessages, AChangeTravelsAsZeroTargetParameterAndFiveValueGroups)
{
    struct Case
    {
        unsigned value;
        uint8_t param, target;
        std::array<uint8_t, 8> bytes;
    };
    const Case cases[] {
        { 300, 5, 2, { 0x00, 0x02, 0x05, 0x2C, 0x02, 0x00, 0x00, 0x00 } },
        { 0x80000000u, 5, 2, { 0x00, 0x02, 0x05, 0x00, 0x00, 0x00, 0x00, 0x08 } },
        { 0xFFFFFFFFu, 0x7F, 0x7F, { 0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x0F } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        rig.device().clearReceived();
        EXPECT_TRUE (changeAnsweredByDump (c.value, c.param, c.target));
        const auto sent = sentChanges (rig.device());
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_EQ (sent[0].form, 0x03) << "generation 0 takes the first form";
        EXPECT_EQ (sent[0].bytes, c.bytes);
    }
}

TEST_F (EditMessages, WithoutADumpTheChangeFailsAndAsksForNothingMore)
{
    rig.device().getPatches().faults.set (StepFaults::Step::ParamChange, { std::optional<uint8_t> (8), false, false });
    EXPECT_FALSE (rig.sw().effectParamChange (8, 8, 10, true)); // a status is no dump: the run times out
    rig.sw().waitForAsyncCalls();
    EXPECT_EQ (rig.delegate.count ("editingPatch"), 0);
    EXPECT_EQ (commandsBeforeSentinel(), (std::vector<std::string> { "64 03" }));
}

TEST_F (EditMessages, RequestsThatChangeNothingSendNothing)
{
    const auto tempo = rig.sw().getTempo();
    rig.sw().moveUnit (2, 2);
    rig.sw().patchChange (5, 1);                              // no such patch setting
    rig.sw().patchChange (0, (int) editing().patchWords[7]); // the value it has
    rig.sw().SetGlobalParam (2, tempo);
    rig.sw().SetBypass (0, 1, 0); // not on this device
    rig.sw().waitForAsyncCalls();
    EXPECT_TRUE (commandsBeforeSentinel().empty());
    EXPECT_TRUE (rig.logged ("Invalid PatchChange type - 5"));
    EXPECT_TRUE (rig.logged ("ERROR: SetBypass not implemented for !Embedded"));
    EXPECT_EQ (rig.delegate.count ("event:4"), 0);
}

TEST_F (EditMessages, AUnitParameterMovesTheWindowOnlyWhenItDoesNotShowTheUnit)
{
    // The window (five slots from word 8) shows slot 2: only the value goes, for unit 255.
    rig.sw().setUnitParam (1, 3, 77);
    commandsBeforeSentinel();
    auto sent = sentChanges (rig.device());
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].bytes, (std::array<uint8_t, 8> { 0, 2, 5, 77, 0, 0, 0, 0 }));

    // The window starts at slot 3 now: unit 0 at slot 0 brings it back first.
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        editing().patchWords[8] = 3;
    }
    rig.device().clearReceived();
    rig.sw().setUnitParam (0, 0, 5);
    commandsBeforeSentinel();
    sent = sentChanges (rig.device());
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].bytes, (std::array<uint8_t, 8> { 0, 10, 1, 0, 0, 0, 0, 0 }));
    EXPECT_EQ (sent[1].bytes, (std::array<uint8_t, 8> { 0, 0, 2, 5, 0, 0, 0, 0 }));
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_EQ (editing().patchWords[8], 0u);
    EXPECT_EQ (editing().patchWords[12], 4u);
}

TEST_F (EditMessages, ChainEditsAddressThePatchPseudoUnitBySlot)
{
    chainWithSpans010();
    rig.sw().moveUnit (0, 3); // to the slot after unit 2: 4
    // The device moved unit 0 behind the others and its dump brought the chain back.
    ASSERT_TRUE (waitForEditing (slotsAre ({ 0x01000030, 1, 0x01000040, 0x01000020 })));
    auto sent = sentChanges (rig.device());
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].target(), 10);
    EXPECT_EQ (sent[0].param(), 9);
    EXPECT_EQ (sent[0].value(), 512u);

    settle();
    rig.sw().deleteUnit (0); // the two-slot unit: both its slots go
    ASSERT_TRUE (waitForEditing (slotsAre ({ 0x01000040, 0x01000020 })));
    sent = sentChanges (rig.device());
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].bytes, (std::array<uint8_t, 8> { 0, 10, 8, 0, 0, 0, 0, 0 }));

    settle();
    rig.sw().insertUnit (1);
    ASSERT_TRUE (waitForEditing (slotsAre ({ 0x01000040, 0, 0x01000020 })));
    sent = sentChanges (rig.device());
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].bytes, (std::array<uint8_t, 8> { 0, 10, 7, 1, 0, 0, 0, 0 }));
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_EQ (editing().slotCount, 3u);
}

TEST_F (EmbeddedEditMessages, TheSecondFormAndTheEmbeddedPseudoUnits)
{
    rig.sw().deleteUnit (1);
    ASSERT_TRUE (waitForEditing (slotsAre ({ 0x01000020, 1 })));
    rig.sw().SetGlobalParam (12, 3);
    auto name = editing();
    name.name = "N";
    rig.sw().WritePatch (&name, true, false, false, false);
    commandsBeforeSentinel();
    const auto sent = sentChanges (rig.device());
    ASSERT_GE (sent.size(), 12u);
    EXPECT_EQ (sent[0].form, 0x20);
    EXPECT_EQ (sent[0].bytes, (std::array<uint8_t, 8> { 0, 100, 8, 2, 0, 0, 0, 0 }));
    EXPECT_EQ (sent[1].bytes, (std::array<uint8_t, 8> { 0, 100, 12, 3, 0, 0, 0, 0 }));
    EXPECT_EQ (sent[2].bytes, (std::array<uint8_t, 8> { 0, 95, 0, 'N', 0, 0, 0, 0 }));
    EXPECT_EQ (rig.device().getPatches().settings.get().base[2], 3) << "the device took the setting";
}

// A chain edit the device refuses still announces the editing patch, so a view that moved ahead
// (the chain strip after a unit drag) goes back to the device's order. Insert and delete take the
// same path; one refusal costs the reply's time limit.
TEST_F (EditMessages, ARefusedMoveAnnouncesTheEditingPatch)
{
    chainWithSpans010();
    rig.device().answerWithStatus (SimulatedDevice::makerKey ({ 0x64, 0x03 }), 5);
    const int before = rig.delegate.count ("editingPatch");
    rig.sw().moveUnit (0, 2);
    ASSERT_TRUE (rig.delegate.waitFor ("editingPatch", before + 1, 15000));
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_EQ (editing().slotEffectIds, (std::vector<uint32_t> { 0x01000020, 0x01000030, 1, 0x01000040 }))
        << "the chain is the device's";
}

TEST_F (SecondFormEditMessages, MoveTakesItsPseudoUnitByTheGenerationDeleteByTheEmbeddedBit)
{
    rig.sw().moveUnit (0, 1);
    ASSERT_TRUE (waitForChanges (1));
    rig.sw().deleteUnit (1);
    ASSERT_TRUE (waitForChanges (2));
    commandsBeforeSentinel();
    const auto sent = sentChanges (rig.device());
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].form, 0x20);
    EXPECT_EQ (sent[0].target(), 100);
    EXPECT_EQ (sent[1].target(), 10);
}

// With the device's answers held, requests pile up in the queue: neighbours that are the same
// edit collapse into the latest, any other edit arrives.
TEST_F (EditMessages, HeldAnswersCollapseABurstOfOneKnobButKeepEveryOtherEdit)
{
    const auto holdQueue = [this] {
        rig.memory().holdAnswers (400);
        CommandRequest dump;
        dump.id = 0x6413; // waits for its answer while the edits queue behind it
        rig.sw().enqueue (dump);
    };

    holdQueue();
    for (int v = 1; v <= 10; ++v)
        rig.sw().setUnitParam (0, 3, v);
    rig.sw().setUnitParam (0, 4, 44); // another knob of the unit
    rig.sw().setUnitParam (1, 0, 9);  // another unit
    commandsBeforeSentinel();
    auto sent = sentChanges (rig.device());
    ASSERT_EQ (sent.size(), 3u);
    EXPECT_EQ (sent[0].bytes, (std::array<uint8_t, 8> { 0, 0, 5, 10, 0, 0, 0, 0 })) << "the burst's last value";
    EXPECT_EQ (sent[1].bytes, (std::array<uint8_t, 8> { 0, 0, 6, 44, 0, 0, 0, 0 }));
    EXPECT_EQ (sent[2].bytes, (std::array<uint8_t, 8> { 0, 2, 2, 9, 0, 0, 0, 0 }));

    // A window move, then an edit of the same knob without one: both arrive.
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        editing().patchWords[8] = 3;
    }
    rig.device().clearReceived();
    holdQueue();
    rig.sw().setUnitParam (0, 3, 20); // moves the window to slot 0
    rig.sw().setUnitParam (0, 3, 21); // the window shows it now
    commandsBeforeSentinel();
    sent = sentChanges (rig.device());
    ASSERT_EQ (sent.size(), 3u);
    EXPECT_EQ (sent[0].bytes, (std::array<uint8_t, 8> { 0, 10, 1, 0, 0, 0, 0, 0 }));
    EXPECT_EQ (sent[1].bytes, (std::array<uint8_t, 8> { 0, 0, 5, 20, 0, 0, 0, 0 }));
    EXPECT_EQ (sent[2].bytes, (std::array<uint8_t, 8> { 0, 0, 5, 21, 0, 0, 0, 0 }));

    // The device's edit buffer is as the editor left it.
    DevicePatch onDevice;
    const auto raw = rig.memory().getEditBuffer();
    ASSERT_TRUE (parsePatch (juce::MemoryBlock (raw.data(), raw.size()), onDevice));
    ASSERT_EQ (onDevice.unitParams.size(), 2u);
    EXPECT_EQ (onDevice.unitParams[0].params[3], 21);
    EXPECT_EQ (onDevice.unitParams[0].params[4], 44);
    EXPECT_EQ (onDevice.unitParams[1].params[0], 9);
    EXPECT_EQ (onDevice.patchWords[8], 0u);
}

TEST_F (EmbeddedEditMessages, TwoGlobalSettingsChangedQuicklyBothArriveABurstOfOneSendsItsLast)
{
    rig.memory().holdAnswers (400);
    CommandRequest dump;
    dump.id = 0x6413;
    rig.sw().enqueue (dump);
    rig.sw().SetGlobalParam (12, 1);
    rig.sw().SetGlobalParam (12, 2);
    rig.sw().SetGlobalParam (13, 4);
    commandsBeforeSentinel();
    const auto sent = sentChanges (rig.device());
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].bytes, (std::array<uint8_t, 8> { 0, 100, 12, 2, 0, 0, 0, 0 }));
    EXPECT_EQ (sent[1].bytes, (std::array<uint8_t, 8> { 0, 100, 13, 4, 0, 0, 0, 0 }));
    EXPECT_EQ (rig.sw().getTunerCalibration(), 2);
    EXPECT_EQ (rig.sw().getTunerType(), 4);
}
