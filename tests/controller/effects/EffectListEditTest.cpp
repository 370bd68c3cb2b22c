/*
 * Runs edits of the effect list through the controller against a simulated device and compares the
 * resulting list file byte for byte, both on the device and in the controller's copy. list()
 * builds such files from records, and sync() brings device and controller back to the fixture
 * list, so it has to come before an edit whose result is compared with a whole list.
 * writeVdlList() does its work before it returns, while the add, favourite and remove calls queue
 * theirs and need waitForWrites() first. The logged file operations show the order: an add handles
 * the module before the list, a removal the list before the module.
 */
#include "EffectListFixture.h"

using strumwell::test::EffectListBuilder;
using strumwell::test::EffectListFixture;
using Record = EffectListBuilder::Record;

namespace
{
// The top byte of an id is its section, so 0x05000001 belongs to section 0x05. The gaps between
// 0x01, 0x08 and 0x20 leave room for the inserts tested below, and the non-zero reserved bytes
// make an edit that loses them show up in the byte comparison.
const Record a1 { "A1.VD2", "1.0", 0x05000001, 1, false, { 1, 2, 3 } };
const Record a8 { "A8.VD2", "1.0", 0x05000008, 0, false, {} }; // removed
const Record a20 { "A20.VD2", "1.0", 0x05000020, 1, false, { 7, 8, 9 } };
const Record b30 { "B30.VD2", "1.0", 0x04000030, 1, false, {} };
// Only the section byte matters to an add that fills this slot: the new record brings its own id,
// 0x04000020 in the test below.
constexpr uint32_t freeSlotId = 0x04000001;

Record with (Record r, uint8_t installed, bool favorite = false)
{
    // r is a copy, so the shared constants stay as they are and the reserved bytes carry over to
    // the expected record.
    r.installed = installed;
    r.favorite = favorite;
    return r;
}

Record added (const std::string& base, uint32_t id, std::array<uint8_t, 3> reserved = {})
{
    // The reserved bytes tell how a record got in: zeros when it was inserted between others, 0xFF
    // three times when it filled a free slot or opened a new section.
    return { base + ".VD2", "1.0", id, 1, false, reserved };
}

// Two sections (one with a removed record, one starting with a free slot), any section given
// in place of the second, and optionally a third.
juce::MemoryBlock list (std::vector<Record> first, std::vector<Record> second, bool freeSlot = true,
                        std::vector<Record> third = {})
{
    EffectListBuilder builder;
    builder.section (0x05);
    for (const auto& r : first)
        builder.record (r);
    builder.section (0x04);
    if (freeSlot)
        builder.freeSlot (freeSlotId);
    for (const auto& r : second)
        builder.record (r);
    builder.end();
    if (! third.empty())
    {
        // This section stands behind end(), not before it, because that is the form the list takes
        // once an add has appended a new category.
        builder.section (0x09);
        for (const auto& r : third)
            builder.record (r);
    }
    return builder.build();
}

// Each test starts with effects for all four records known to the controller's side; the list
// itself gets onto the device only when a test calls sync().
class EffectListEdits : public EffectListFixture
{
protected:
    EffectListEdits() : EffectListFixture (unlisted) {}

    void SetUp() override
    {
        EffectListFixture::SetUp();
        setEffectSupport (0x6, 0x3, 2);
        // Passes the support set above; the unsupported effect in the first test differs from it
        // in the first value alone, 0x100 instead of 0x2.
        const auto ok = capability (0x2, 0x1, 1);
        for (const auto& r : { a1, a8, a20, b30 })
            known.push_back (makeEffect (r.fileName, r.version, r.id, ok));
    }

    // The fixture list on the device and read into the controller afresh.
    void sync() { readListAfresh (fixture, { a1.fileName, a20.fileName, b30.fileName }, known); }

    // Serves both as the starting state and as the expected bytes wherever an edit is refused,
    // fails or is undone.
    const juce::MemoryBlock fixture = list ({ a1, a8, a20 }, { b30 });
    // In the order a1, a8, a20, b30, which the tests index by number. a8 is included although its
    // record is marked removed, so that an add can restore it; sync() names no module file for it.
    std::vector<VdlEffect*> known;
};
} // namespace

// A table of single edits, each applied to a freshly synced list. The effect objects are shared by
// all cases, so a flag set in one, such as the favourite of a1, is still set on the object unless
// sync() changes it.
TEST_F (EffectListEdits, EachEditReachesTheDeviceByteForByte)
{
    const auto ok = capability (0x2, 0x1, 1);
    auto* a5 = makeEffect ("A5.VD2", "1.0", 0x05000005, ok);
    auto* a10 = makeEffect ("A10.VD2", "1.0", 0x05000010, ok);
    auto* b20 = makeEffect ("B20.VD2", "1.0", 0x04000020, ok);
    auto* c1 = makeEffect ("C1.VD2", "1.0", 0x09000001, ok);
    auto* a20again = makeEffect ("A20B.VD2", "1.0", 0x05000020, ok); // another record of an installed id
    auto* a20new = makeEffect ("A20.VD2", "1.1", 0x05000020, ok);
    auto* unknown = makeEffect ("X.VD2", "1.0", 0x05000099, ok);
    auto* unsupported = makeEffect ("U.VD2", "1.0", 0x05000011, capability (0x100, 0x1, 1));
    auto& a1Effect = *known[0];
    auto& a8Effect = *known[1];
    auto& a20Effect = *known[2];

    struct Case
    {
        std::string name;
        // Held as a function so that the edit runs after sync(), not while the table is built.
        std::function<int()> edit;
        std::optional<juce::MemoryBlock> expected; // none: the list is not written
        VdlEffect* copied;                         // the effect whose module the edit copies
    };
    auto write = [this] (VdlEffect* effect, SW::FxCmd cmd) { return sw().writeVdlList ({ effect }, cmd, true); };
    using Cmd = SW::FxCmd;
    // Where a new record lands depends on its id. A10 (0x10) goes behind A8 (0x08), the last lower
    // one. For A5 (0x05) the search starts at the second record, finds 0x08 and 0x20, both higher,
    // and puts it in front, even before A1 (0x01). An upgrade keeps the position and the reserved
    // bytes 7, 8, 9 and changes the version to 1.1. Restoring a removed record copies the module
    // again, while a change of the favourite flag copies nothing.
    const std::vector<Case> cases {
        { "modify of an unknown id", [&] { unknown->favorite = true; return write (unknown, Cmd::Modify); }, {}, nullptr },
        { "modify", [&] { a1Effect.favorite = true; return write (&a1Effect, Cmd::Modify); },
          list ({ with (a1, 1, true), a8, a20 }, { b30 }), nullptr },
        { "remove keeps the record", [&] { return write (&a20Effect, Cmd::Remove); },
          list ({ a1, a8, with (a20, 0) }, { b30 }), nullptr },
        { "add of a removed effect restores it", [&] { return write (&a8Effect, Cmd::Add); },
          list ({ a1, with (a8, 1), a20 }, { b30 }), &a8Effect },
        { "add fills the free slot", [&] { return write (b20, Cmd::Add); },
          list ({ a1, a8, a20 }, { added ("B20", 0x04000020, { 0xFF, 0xFF, 0xFF }), b30 }, false), b20 },
        { "add of a new category appends a section", [&] { return write (c1, Cmd::Add); },
          list ({ a1, a8, a20 }, { b30 }, true, { added ("C1", 0x09000001, { 0xFF, 0xFF, 0xFF }) }), c1 },
        { "add after the last lower id", [&] { return write (a10, Cmd::Add); },
          list ({ a1, a8, added ("A10", 0x05000010), a20 }, { b30 }), a10 },
        { "add with no lower id from the second record on goes first", [&] { return write (a5, Cmd::Add); },
          list ({ added ("A5", 0x05000005), a1, a8, a20 }, { b30 }), a5 },
        { "add of an installed effect", [&] { return write (&a1Effect, Cmd::Add); }, {}, nullptr },
        { "add of another record of an installed id", [&] { return write (a20again, Cmd::Add); }, {}, nullptr },
        { "upgrade replaces the record", [&] { return write (a20new, Cmd::Upgrade); },
          list ({ a1, a8, { "A20.VD2", "1.1", 0x05000020, 1, false, { 7, 8, 9 } } }, { b30 }), a20new },
        { "an unsupported effect", [&] { return write (unsupported, Cmd::Add); }, {}, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sync();
        const int written = c.edit();
        const auto operations = fileOperations();
        // With fewer than two operations, end() - 2 would point before the start, so the whole
        // short list is compared instead and the check fails in the normal way.
        EXPECT_EQ (operations.size() >= 2 ? std::vector<std::string> (operations.end() - 2, operations.end())
                                          : operations,
                   (std::vector<std::string> { "flush", "space" }))
            << "every list write ends with a flush and the free space";

        // The unlink of the old list file is the sign of a write. The flush and the space query
        // can't serve for this, since refused edits send them too.
        const bool listWritten = std::find (operations.begin(), operations.end(), "unlink FLST_SEQ.VT2") != operations.end();
        EXPECT_EQ (listWritten, c.expected.has_value());
        EXPECT_EQ (written, c.expected.has_value() ? 1 : 0);
        // A refused edit has to leave the fixture's bytes untouched, not just return 0.
        const auto& expected = c.expected.has_value() ? *c.expected : fixture;
        EXPECT_EQ (deviceFile (listName), bytesOf (expected));
        EXPECT_EQ (bytesOf (sw().getEffectListFile()), bytesOf (expected)) << "the controller's copy";

        std::vector<uint32_t> expectedIds;
        for (const auto& entry : parseEffectListFile (expected))
            expectedIds.push_back (entry.effectId());
        EXPECT_EQ (deviceListIds(), expectedIds);
        if (c.copied != nullptr)
        {
            EXPECT_EQ (deviceFile (makeEffectFileName (c.copied->fileName)), localFileBytes (c.copied->localPath));
            EXPECT_NE (sw().getDeviceEffects().findById (c.copied->id), nullptr);
            EXPECT_EQ (c.copied->availability, 0);
        }
    }

    // What the edits did to the records themselves.
    EXPECT_EQ (a20new->availability, 0);
    // Support is judged before anything is copied or written, and the outcome stays on the effect:
    // 2 here, against 0 for one on the device and 1 for one that was removed.
    EXPECT_EQ (unsupported->availability, 2);
}

TEST_F (EffectListEdits, RemoveDeletesTheModuleAndItsVicCompanion)
{
    sync();
    putDeviceFile ("A20.VIC", std::vector<uint8_t> { 9 });
    auto& a20Effect = *known[2];
    EXPECT_EQ (sw().writeVdlList ({ &a20Effect }, SW::FxCmd::Remove, true), 1);
    const auto unlinks = fileOperations ("unlink");
    // The list first: a list write that fails leaves the module in place.
    EXPECT_EQ (unlinks, (std::vector<std::string> { "unlink FLST_SEQ.VT2", "unlink A20.VD2", "unlink A20.VIC" }));
    EXPECT_FALSE (files().store().contains ("A20.VD2"));
    EXPECT_FALSE (files().store().contains ("A20.VIC"));
    EXPECT_EQ (a20Effect.availability, 1);

    // Without any ".VIC" on the device the unlink is sent all the same.
    auto& a1Effect = *known[0];
    // Drops the unlinks of the first removal, so index 2 below is this removal's own third one,
    // after the list and the module.
    rig.device().clearReceived();
    EXPECT_EQ (sw().writeVdlList ({ &a1Effect }, SW::FxCmd::Remove, true), 1);
    EXPECT_EQ (fileOperations ("unlink")[2], "unlink A1.VIC");
}

TEST_F (EffectListEdits, AFailedAddLeavesTheListAsItWas)
{
    const auto ok = capability (0x2, 0x1, 1);
    // The three effects share section 0x09, which the fixture list lacks, so a successful add
    // would have to append a section. That makes a leftover of the failed add visible in the
    // controller's copy.
    auto* d1 = makeEffect ("D1.VD2", "1.0", 0x09000001, ok);
    auto* missing = makeEffect ("C2.VD2", "1.0", 0x09000002, ok);
    missing->localPath = folder.getChildFile ("gone.vd2").getFullPathName().toStdString();
    auto* unloaded = makeEffect ("C3.VD2", "1.0", 0x09000003, ok);
    unloaded->loadState = VdlEffect::loadFailed;

    struct Case
    {
        std::string name;
        VdlEffect* effect;
        std::function<void()> fault;
    };
    const std::vector<Case> cases {
        { "the module file is missing", missing, [] {} },
        { "the module did not load", unloaded, [] {} },
        { "the device is full", d1, [this] { auto f = files().getFaults(); f.outOfSpaceAtOpen = true; files().setFaults (f); } },
        { "the device stops answering", d1, [this] { auto f = files().getFaults(); f.silentChunk = 1; files().setFaults (f); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sync();
        // Set only after sync(), which needs a working device to read the list, and cleared again
        // below before the next case syncs.
        c.fault();
        delegate.clear();
        EXPECT_EQ (sw().writeVdlList ({ c.effect }, SW::FxCmd::Add, true), 0);
        files().setFaults ({});
        EXPECT_EQ (deviceFile (listName), bytesOf (fixture));
        EXPECT_EQ (bytesOf (sw().getEffectListFile()), bytesOf (fixture)) << "the appended section is gone again";
        EXPECT_FALSE (sw().getDeviceEffects().contains (c.effect));
        EXPECT_NE (c.effect->availability, 0);
    }
}

TEST_F (EffectListEdits, AsynchronousWritesRunOneAfterTheOther)
{
    sync();
    const auto ok = capability (0x2, 0x1, 1);
    auto* p = makeEffect ("P1.VD2", "1.0", 0x05000030, ok);
    auto* q = makeEffect ("Q1.VD2", "1.0", 0x04000040, ok);
    delegate.clear();
    sw().addEffect (p);
    sw().addEffect (q);
    // A lower bound, because the first write may already be finished when the count is read.
    EXPECT_GE (sw().getPendingFxWrites(), 1);
    ASSERT_TRUE (waitForWrites());
    EXPECT_EQ (sw().getPendingFxWrites(), 0);

    const auto ids = deviceListIds();
    EXPECT_NE (std::find (ids.begin(), ids.end(), 0x05000030u), ids.end());
    EXPECT_NE (std::find (ids.begin(), ids.end(), 0x04000040u), ids.end());

    // Each write whole before the next: module, list, flush, space.
    const auto operations = fileOperations();
    ASSERT_EQ (operations.size(), 8u);
    // Either write may come first; what is checked is that their steps don't interleave. Two
    // writes of four operations each give the eight above.
    const bool pFirst = operations[0] == "unlink P1.VD2";
    const std::string firstModule = pFirst ? "unlink P1.VD2" : "unlink Q1.VD2";
    const std::string secondModule = pFirst ? "unlink Q1.VD2" : "unlink P1.VD2";
    EXPECT_EQ (operations, (std::vector<std::string> { firstModule, "unlink FLST_SEQ.VT2", "flush", "space", secondModule,
                                                       "unlink FLST_SEQ.VT2", "flush", "space" }));
    EXPECT_TRUE (delegate.waitFor ("effects", 4)) << "each write counts the usage and tells the list changed";
}

TEST_F (EffectListEdits, AddEffectsWithAnEmptyListStillFlushesOnAThreadOfItsOwn)
{
    sync();
    delegate.clear();
    // Holds back an answer of the device so that the write is still pending when the count is read
    // on the next lines.
    rig.device().delayReplyTo (SimulatedDevice::makerKey ({ 0x60, 0x09 }), 300);
    sw().addEffects ({});
    EXPECT_EQ (sw().getPendingFxWrites(), 1) << "the caller is back before the flush is answered";
    ASSERT_TRUE (waitForWrites());
    EXPECT_EQ (fileOperations(), (std::vector<std::string> { "flush", "space" }));
    EXPECT_TRUE (delegate.waitFor ("effects", 2));
}

TEST_F (EffectListEdits, FavouritesAreWrittenAndAnUnknownIdIsIgnored)
{
    sync();
    sw().setEffectFavorite ((int) a20.id, true);
    ASSERT_TRUE (waitForWrites());
    EXPECT_EQ (deviceFile (listName), bytesOf (list ({ a1, a8, with (a20, 1, true) }, { b30 })));
    // Toggling clears the flag set before, and the file equals the fixture again, so nothing but
    // that flag was touched in either write.
    sw().toggleEffectFavorite ((int) a20.id);
    ASSERT_TRUE (waitForWrites());
    EXPECT_EQ (deviceFile (listName), bytesOf (fixture));

    rig.device().clearReceived();
    // An id that isn't in the list starts no write at all, so even the flush and the space query
    // are absent, unlike a refused writeVdlList().
    sw().setEffectFavorite (0x05000077, true);
    sw().toggleEffectFavorite (0x05000077);
    sw().removeEffect (0x05000077);
    EXPECT_EQ (sw().getPendingFxWrites(), 0);
    EXPECT_TRUE (fileOperations().empty());
}

TEST_F (EffectListEdits, NoListChangeIsToldWhileUnloading)
{
    sync();
    sw().setState (DeviceState::Unloading);
    // Lets calls that are still queued from the sync and the state change arrive before the log is
    // cleared, or they would be counted below.
    sw().waitForAsyncCalls();
    delegate.clear();
    auto& a1Effect = *known[0];
    a1Effect.favorite = true;
    EXPECT_EQ (sw().writeVdlList ({ &a1Effect }, SW::FxCmd::Modify, true), 1);
    // A notification would arrive asynchronously, so the count of 0 means something only once the
    // queue has run empty. The write itself is not held back by the unloading state: it returns 1
    // and runs through to the space query.
    sw().waitForAsyncCalls();
    EXPECT_EQ (delegate.count ("effects"), 0);
    EXPECT_EQ (fileOperations().back(), "space");
}
