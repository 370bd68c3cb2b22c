/*
 * Exercises effect records that are owned by one process-wide registry and reached through any
 * number of lists. A list first creates or looks up a record by file name, version or id, and can
 * take over records another list created. Loading runs in the background through a loader set on
 * the registry, so tests that start it wait for the loaders before they check the result. The
 * tuner test is separate and checks a plain function from a note value to a needle offset.
 */
#include "protocol/effects/EffectRegistry.h"
#include "protocol/support/TunerNeedle.h"
#include "protocol/effects/VdlEffectList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

// The registry is process-wide and keeps its records: each test run uses file names of its own.
namespace
{
// Every call gives a new name (R1DELAY, then R2WAH), so a test that looks a record up again must
// keep the string and not call this twice.
std::string fresh (const std::string& name)
{
    static int run = 0;
    return "R" + std::to_string (++run) + name;
}
} // namespace

TEST (EffectRegistry, FindOrCreateMatchesBaseNameCaseAndVersion)
{
    VdlEffectList list;
    const auto base = fresh ("DELAY");
    const auto lower = juce::String (base).toLowerCase().toStdString();
    bool created = false;
    auto* delay = list.findOrCreate (base + ".VD2", 0, &created);
    ASSERT_NE (delay, nullptr);
    EXPECT_TRUE (created);
    EXPECT_EQ (delay->fileName, base + ".VD2");
    EXPECT_EQ (delay->availability, 2);
    EXPECT_EQ (delay->loadState.load(), 0);

    const struct
    {
        // The extension may be missing or in another case, but the base name must match exactly.
        std::string name;
        bool sameRecord;
    } cases[] = {
        { base + ".vd2", true },
        { base, true },
        { base + ".VD2", true },
        { lower + ".VD2", false }, // case matters
    };
    for (const auto& c : cases)
    {
        auto* found = list.findOrCreate (c.name, 0, &created);
        EXPECT_EQ (found == delay, c.sameRecord) << c.name;
        EXPECT_EQ (created, ! c.sameRecord) << c.name;
    }
    // The original record and the lower-case one; the three successful lookups added nothing.
    EXPECT_EQ (list.size(), 2u) << "a found record is added once";

    const auto chorus = fresh ("CHORUS.VD2");
    auto* v100 = list.findOrCreate (chorus, 100);
    auto* v200 = list.findOrCreate (chorus, 200);
    EXPECT_NE (v100, v200);
    EXPECT_EQ (list.findOrCreate (chorus, 200), v200);
    // Version 0 accepts any version, so the record created first, v100, is returned; a given
    // version has to match exactly.
    EXPECT_EQ (list.findOrCreate (chorus, 0), v100) << "version 0 takes the first";
    EXPECT_EQ (v200->version, 200u);
}

TEST (EffectRegistry, FindByFileAndFind)
{
    VdlEffectList owner;
    const auto wahName = fresh ("WAH");
    auto* fuzz = owner.findOrCreate (fresh ("FUZZ.VD2"), 300);
    fuzz->id = 0x0200F001;
    auto* wah = owner.findOrCreate (wahName + ".VD2", 300);
    wah->id = 0x0200F002;

    VdlEffectList other;
    EXPECT_EQ (other.findByFile (fresh ("MISSING"), 0), nullptr);
    EXPECT_EQ (other.findByFile (wahName + ".VD2", 301), nullptr);
    // This list has never seen the record: the lookup falls back to the registry and adds what it
    // finds to the list.
    EXPECT_EQ (other.findByFile (wahName + ".VD2", 300), wah);
    EXPECT_TRUE (other.contains (wah)) << "taken over from the registry";

    EXPECT_EQ (owner.findByFile ("", 0), fuzz) << "an empty name matches the list's first record";
    EXPECT_EQ (VdlEffectList().findByFile ("", 0), EffectRegistry::instance().snapshot().front());

    // Ids of earlier runs in this process are taken by older records: clear them.
    for (auto* record : EffectRegistry::instance().snapshot())
        if ((record->id == 0x0200F001 || record->id == 0x0200F002) && record != fuzz && record != wah)
            record->id = 0;
    // The last argument decides whether a record found in the registry is added to this list; with
    // false it is only returned.
    EXPECT_EQ (other.find (0x0200F001, 0, false), fuzz);
    EXPECT_FALSE (other.contains (fuzz));
    EXPECT_EQ (other.find (0x0200F001, 0, true), fuzz);
    EXPECT_EQ (other.find (0x0200F001, 0, true), fuzz);
    // wah came in through findByFile and fuzz through find; the repeated find added no second
    // entry.
    EXPECT_EQ (other.size(), 2u) << "added once";
    EXPECT_EQ (other.find (0x0200F001, 999, true), nullptr);
    EXPECT_EQ (other.findById (0x0200F002), wah);
    EXPECT_EQ (other.findById (0x0200F003), nullptr);
}

TEST (EffectRegistry, RecordsOutliveEveryList)
{
    VdlEffect* record = nullptr;
    {
        VdlEffectList only;
        // The list hands out a plain pointer, which stays valid after the list is gone because the
        // registry keeps the record.
        record = only.findOrCreate (fresh ("KEEP.VD2"), 0);
        record->name = "Keep";
    }
    // Even with no list alive the record is still there for whoever points to it.
    EXPECT_EQ (record->name, "Keep");
    VdlEffectList later;
    EXPECT_EQ (later.findByFile (record->fileName, 0), record);
}

TEST (EffectRegistry, ListGrowingWhileAnotherThreadReadsIt)
{
    VdlEffectList shared;
    const auto prefix = fresh ("GROW");
    std::atomic<bool> done { false };
    std::thread writer ([&] {
        for (int i = 0; i < 2000; ++i)
            shared.findOrCreate (prefix + std::to_string (i) + ".VD2", 0);
        done = true;
    });
    bool namesIntact = true;
    while (! done)
    {
        // Walks a snapshot, so records the writer adds meanwhile do not disturb the loop. Every
        // name must already be complete when its record becomes visible.
        for (auto* effect : shared.snapshot())
            namesIntact = namesIntact && effect->fileName.rfind (prefix, 0) == 0;
        shared.findById (0x12345678);
    }
    writer.join();
    EXPECT_TRUE (namesIntact);
    EXPECT_EQ (shared.size(), 2000u);
}

TEST (EffectRegistry, DisplayNamesAndFileNames)
{
    VdlEffectList list;
    const auto base = fresh ("FUZZ");
    auto* fuzz = list.findOrCreate ("  " + base + ".VD2", 0);
    // With no name set, the display name comes from the file name without its extension; true
    // trims white space and false keeps it.
    EXPECT_EQ (fuzz->getDisplayName (true), base);
    EXPECT_EQ (fuzz->getDisplayName (false), "  " + base);
    fuzz->name = "\t Big Fuzz \r\n";
    EXPECT_EQ (fuzz->getDisplayName (true), "Big Fuzz");
    EXPECT_EQ (fuzz->getFileBaseName (""), "  " + base);
    // A name passed in takes the place of the record's own file name.
    EXPECT_EQ (fuzz->getFileBaseName ("OTHER.vd2"), "OTHER");

    EXPECT_EQ (makeEffectFileName ("COMP.vd2"), "COMP.VD2");
    EXPECT_EQ (makeEffectFileName ("COMP"), "COMP.VD2");
    // Only the part after the last dot is replaced, so A.B.C keeps its first dot.
    EXPECT_EQ (makeEffectFileName ("A.B.C"), "A.B.VD2");

    std::string multiByte = " \xE3\x80\x80x\xE3\x80\x80 "; // ideographic spaces are not ASCII white space
    trimWhitespace (multiByte);
    EXPECT_EQ (multiByte, "\xE3\x80\x80x\xE3\x80\x80");
}

TEST (EffectRegistry, StartingTwiceLoadsOnce)
{
    std::mutex gateLock;
    std::condition_variable gate;
    bool open = false;
    std::atomic<int> loads { 0 };
    // The loader refers to locals of this test, so it has to be finished, and replaced, before
    // they go out of scope.
    EffectRegistry::instance().setLoader ([&] (VdlEffect& effect) {
        ++loads;
        std::unique_lock<std::mutex> guard (gateLock);
        // Holds the load open until the gate is released, so all three startLoading calls meet a
        // load that has not finished.
        gate.wait (guard, [&] { return open; });
        effect.name = "loaded";
        return true;
    });

    VdlEffectList list;
    auto* effect = list.findOrCreate (fresh ("LOAD.VD2"), 0);
    std::thread other ([&] { effect->startLoading(); });
    effect->startLoading();
    other.join();
    effect->startLoading();
    EXPECT_FALSE (effect->isLoadFinished());
    {
        // Changed under the lock so that the loader cannot test open, miss the change and then
        // sleep through the notification.
        std::lock_guard<std::mutex> guard (gateLock);
        open = true;
    }
    gate.notify_all();
    EffectRegistry::instance().waitForLoaders();

    EXPECT_EQ (loads.load(), 1);
    EXPECT_EQ (effect->loadState.load(), VdlEffect::loaded);
    EXPECT_EQ (effect->name, "loaded");

    // A loader that throws or reports failure leaves the record failed, still registered.
    EffectRegistry::instance().setLoader ([] (VdlEffect&) -> bool { throw std::runtime_error ("broken module"); });
    auto* broken = list.findOrCreate (fresh ("BROKEN.VD2"), 0);
    broken->startLoading();
    EffectRegistry::instance().waitForLoaders();
    EXPECT_EQ (broken->loadState.load(), VdlEffect::loadFailed);
    EXPECT_EQ (list.findByFile (broken->fileName, 0), broken);
    // The registry outlives this test, so the throwing loader must not stay behind for the next
    // one.
    EffectRegistry::instance().setLoader ({});
}

TEST (EffectRegistry, PlaceholdersCarryTheirIdOutsideTheRegistry)
{
    auto* unknown = EffectRegistry::instance().placeholderFor (0x0700ABCD);
    EXPECT_EQ (unknown->id, 0x0700ABCDu);
    EXPECT_EQ (EffectRegistry::instance().placeholderFor (0x0700ABCD), unknown);
    // A placeholder counts as finished from the start; nothing has to be loaded for it.
    EXPECT_TRUE (unknown->isLoadFinished());
    VdlEffectList list;
    // Even with taking over allowed, a lookup by id does not return a placeholder, so it cannot
    // end up in a list.
    EXPECT_EQ (list.find (0x0700ABCD, 0, true), nullptr);
}

TEST (TunerNeedle, OffsetTable)
{
    // The scale has five parts: v - 51 up to 50, (v - 60) / 10 up to 59, (v - 64) * 0.02 up to 68,
    // (v - 68) / 10 up to 77, and v - 77 up to 126. So 63 gives -0.02 and 126 gives 49.
    const struct
    {
        uint8_t v;
        float offset;
    } cases[] = {
        { 1, -50.0f }, { 50, -1.0f }, { 51, -0.9f }, { 59, -0.1f }, { 60, -0.08f }, { 63, -0.02f },
        { 65, 0.02f }, { 68, 0.08f }, { 69, 0.1f }, { 77, 0.9f }, { 78, 1.0f }, { 126, 49.0f },
    };
    // Single-precision arithmetic: 59 gives -0.099999964, not quite -0.1.
    for (const auto& c : cases)
        EXPECT_NEAR (tunerNeedleOffset (c.v, true), c.offset, 1e-6) << int (c.v);

    const float centre = tunerNeedleOffset (64, true);
    EXPECT_EQ (centre, 0.0f);
    // -0.0f compares equal to 0.0f, so the sign has to be checked separately.
    EXPECT_FALSE (std::signbit (centre));

    for (int v : { 0, 127, 200, 255 })
        EXPECT_TRUE (std::isnan (tunerNeedleOffset ((uint8_t) v, true))) << v;
    // With the flag off even the centre value 64 gives NaN.
    for (int v : { 1, 64, 100 })
        EXPECT_TRUE (std::isnan (tunerNeedleOffset ((uint8_t) v, false))) << v;

    const float nan = tunerNeedleOffset (0, true);
    uint32_t bits = 0;
    // NaN is not equal even to itself, so the exact result can only be compared through its bits.
    std::memcpy (&bits, &nan, sizeof bits);
    EXPECT_EQ (bits, 0x7FC00000u);
}

TEST (EffectRegistry, ReleasePicturesDropsEveryBuiltPicture)
{
    VdlEffectList list;
    auto* record = list.findOrCreate (fresh ("PIC.VD2"), 0);
    auto* placeholder = EffectRegistry::instance().placeholderFor (0x7F0000A1);
    for (auto* effect : { record, placeholder })
        effect->icon.image = std::make_shared<juce::Image> (juce::Image::ARGB, 4, 4, true);
    // A weak pointer does not keep the picture alive, so it expires only if the release really
    // freed it.
    const std::weak_ptr<juce::Image> kept = record->icon.image;

    EffectRegistry::instance().releasePictures();
    EXPECT_EQ (record->icon.image, nullptr);
    EXPECT_EQ (placeholder->icon.image, nullptr);
    EXPECT_TRUE (kept.expired()) << "the registry held the last reference";
    EXPECT_EQ (list.findByFile (record->fileName, 0), record) << "the records themselves stay";
}
