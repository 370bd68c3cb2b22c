// A list write that fails loses nothing: the device gets the list it had back (at once, or at the
// next read when it cannot take it now), the controller's copy, device effects and availability
// go back to what the device holds, and the write counts as not done.
#include "EffectListFixture.h"

#include "controller/effects/KeptEffectList.h"

using strumwell::test::EffectListBuilder;
using strumwell::test::EffectListFixture;
using Record = EffectListBuilder::Record;

namespace
{
const Record a1 { "A1.VD2", "1.0", 0x05000001, 1, false, {} };
const Record a8 { "A8.VD2", "1.0", 0x05000008, 0, false, {} }; // removed
const Record a20 { "A20.VD2", "1.0", 0x05000020, 1, false, {} };
const Record b30 { "B30.VD2", "1.0", 0x04000030, 1, false, {} };
constexpr uint32_t unlistedId = 0x6E007700; // no server model: the list is kept by device id

juce::MemoryBlock fixtureList()
{
    EffectListBuilder builder;
    builder.section (0x05).record (a1).record (a8).record (a20);
    builder.section (0x04).freeSlot (0x04000001).record (b30);
    return builder.build();
}

class EffectListWriteFailure : public EffectListFixture
{
protected:
    EffectListWriteFailure() : EffectListFixture (unlisted) {}

    void SetUp() override
    {
        EffectListFixture::SetUp();
        identify();
        setEffectSupport (0x6, 0x3, 2);
        const auto ok = capability (0x2, 0x1, 1);
        for (const auto& r : { a1, a8, a20, b30 })
            known.push_back (makeEffect (r.fileName, r.version, r.id, ok));
    }

    // The fixture list and its modules on the device, read into the controller afresh.
    void sync()
    {
        files().setFaults ({});
        readListAfresh (fixture, { a1.fileName, a20.fileName, b30.fileName }, known);
        delegate.clear();
    }

    std::vector<VdlEffect*> deviceEffectsNow() { return sw().getDeviceEffects().snapshot(); }

    const juce::MemoryBlock fixture = fixtureList();
    std::vector<VdlEffect*> known;
};

FileSystemFaults onTheList (FileSystemFaults faults, bool once = true)
{
    faults.onlyFile = "FLST_SEQ.VT2";
    faults.once = once;
    return faults;
}
} // namespace

TEST_F (EffectListWriteFailure, NothingIsClaimedAndTheDeviceGetsItsListBack)
{
    const auto ok = capability (0x2, 0x1, 1);
    auto* b20 = makeEffect ("B20.VD2", "1.0", 0x04000020, ok);
    auto* a20new = makeEffect ("A20.VD2", "1.1", 0x05000020, ok);
    auto& a1Effect = *known[0];
    auto& a8Effect = *known[1];
    auto& a20Effect = *known[2];

    FileSystemFaults full, fullAfterOpen, refused;
    full.outOfSpaceAtOpen = true;
    fullAfterOpen.outOfSpaceAfterChunks = 0;
    refused.errorChunk = 1;
    refused.errorStatus = -3;

    struct Case
    {
        std::string name;
        VdlEffect* effect;
        SW::FxCmd cmd;
        FileSystemFaults faults;
        std::vector<std::string> modulesGone; // copied by the write and removed again
        std::vector<std::string> modulesKept; // on the device before and after
    };
    using Cmd = SW::FxCmd;
    const std::vector<Case> cases {
        { "add, the device full at the list's open", b20, Cmd::Add, full, { "B20.VD2" }, { "A1.VD2" } },
        { "add, an error status for the list's chunk", b20, Cmd::Add, refused, { "B20.VD2" }, {} },
        { "restore of a removed effect, full after the open", &a8Effect, Cmd::Add, fullAfterOpen, { "A8.VD2" }, {} },
        // The upgrade's module took the old one's place: it stays, as the list's record does.
        { "upgrade, an error status", a20new, Cmd::Upgrade, refused, {}, { "A20.VD2" } },
        { "remove, an error status: the module stays", &a20Effect, Cmd::Remove, refused, {}, { "A20.VD2" } },
        { "favourite, the device full", &a1Effect, Cmd::Modify, full, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sync();
        const auto effectsBefore = deviceEffectsNow();
        const int availabilityBefore = c.effect->availability;
        if (c.cmd == Cmd::Modify)
            c.effect->favorite = true; // as setEffectFavorite leaves it
        files().setFaults (onTheList (c.faults));

        EXPECT_EQ (sw().writeVdlList ({ c.effect }, c.cmd, true), 0) << "the caller sees the write failed";
        EXPECT_EQ (deviceFile (listName), bytesOf (fixture)) << "the device has its old list again";
        EXPECT_EQ (bytesOf (sw().getEffectListFile()), bytesOf (fixture)) << "the controller's copy";
        EXPECT_EQ (deviceEffectsNow(), effectsBefore);
        EXPECT_EQ (c.effect->availability, availabilityBefore);
        EXPECT_FALSE (c.effect->favorite);
        for (const auto& name : c.modulesGone)
            EXPECT_FALSE (files().store().contains (name)) << name;
        for (const auto& name : c.modulesKept)
            EXPECT_TRUE (files().store().contains (name)) << name;
    }
}

TEST_F (EffectListWriteFailure, AListTheDeviceCannotTakeBackNowReturnsAtTheNextRead)
{
    sync();
    const auto ok = capability (0x2, 0x1, 1);
    auto* b20 = makeEffect ("B20.VD2", "1.0", 0x04000020, ok);
    FileSystemFaults full;
    full.outOfSpaceAtOpen = true;
    files().setFaults (onTheList (full, false)); // giving it back fails too

    EXPECT_EQ (sw().writeVdlList ({ b20 }, SW::FxCmd::Add, true), 0);
    EXPECT_FALSE (files().store().contains (listName)) << "the device is left without a list for now";
    EXPECT_EQ (bytesOf (sw().getEffectListFile()), bytesOf (fixture));
    EXPECT_NE (b20->availability, 0);
    EXPECT_FALSE (sw().getDeviceEffects().contains (b20));
    ASSERT_TRUE (KeptEffectList::load (unlistedId).has_value()) << "the list the device confirmed is kept on disk";

    // The next read (a connect) finds no list and gives the kept one back.
    files().setFaults ({});
    sw().getDeviceEffects().clear();
    sw().getFxParamInfo (false);
    EXPECT_EQ (deviceFile (listName), bytesOf (fixture));
    EXPECT_TRUE (delegate.waitFor ("listRecovered:0"));
    std::vector<uint32_t> ids;
    for (auto* effect : deviceEffectsNow())
        ids.push_back (effect->id);
    EXPECT_EQ (ids, (std::vector<uint32_t> { a1.id, a8.id, a20.id, b30.id }));
}

TEST (KeptEffectList, ADamagedFileIsNeverTakenForAList)
{
    const auto list = fixtureList();
    const auto file = KeptEffectList::encode (list);
    std::string why;
    const auto back = KeptEffectList::decode (file, why);
    ASSERT_TRUE (back.has_value()) << why;
    EXPECT_EQ (*back, list);

    struct Case
    {
        const char* name;
        std::function<void (juce::MemoryBlock&)> damage;
    };
    const std::vector<Case> cases {
        { "a flipped list byte", [] (juce::MemoryBlock& f) { f[40] = (char) (f[40] ^ 1); } },
        { "cut short", [] (juce::MemoryBlock& f) { f.setSize (f.getSize() - 1); } },
        { "a byte more", [] (juce::MemoryBlock& f) { f.append ("x", 1); } },
        { "another format", [] (juce::MemoryBlock& f) { f[4] = 2; } },
        { "not ours", [] (juce::MemoryBlock& f) { f[0] = 'X'; } },
        { "the header only, cut", [] (juce::MemoryBlock& f) { f.setSize (10); } },
    };
    for (const auto& c : cases)
    {
        auto damaged = file;
        c.damage (damaged);
        why.clear();
        EXPECT_FALSE (KeptEffectList::decode (damaged, why).has_value()) << c.name;
        EXPECT_FALSE (why.empty()) << c.name;
    }

    // On disk: a damaged file is not used, and the next good list replaces it.
    const auto path = KeptEffectList::fileFor (0x6E001234);
    ASSERT_TRUE (path.getParentDirectory().createDirectory());
    ASSERT_TRUE (path.replaceWithData ("garbage", 7));
    EXPECT_FALSE (KeptEffectList::load (0x6E001234).has_value());
    ASSERT_TRUE (KeptEffectList::save (0x6E001234, list));
    ASSERT_TRUE (KeptEffectList::load (0x6E001234).has_value());
    EXPECT_EQ (*KeptEffectList::load (0x6E001234), list);
}
