/*
 * Pins down two pure functions without a device: the parser that turns the bytes of a list file
 * into records, and the check whether a device can run a module. EffectListBuilder lays out the
 * bytes, well formed or deliberately broken, and the parser's ids are compared in file order. The
 * support test starts from requirements that just fit and changes them case by case.
 */
#include "controller/core/SW.h"
#include "controller/effects/DeviceEffectListEntry.h"
#include "support/EffectListBuilder.h"

#include <gtest/gtest.h>

using strumwell::test::EffectListBuilder;
using Record = EffectListBuilder::Record;

namespace
{
// The fields are file name, version, id, installed and favourite. The top byte of each id equals
// the section the record is put in, except for zero, whose id is 0.
const Record one { "ONE.VD2", "1.0", 0x05000001, 1, false, {} };
const Record two { "TWO.VD2", "2.1", 0x05000002, 0, true, {} };
const Record three { "THREE.VD2", "1.23", 0x04000003, 1, false, {} };
const Record zero { "ZERO.VD2", "1.0", 0, 1, false, {} };

std::vector<uint32_t> idsOf (const std::vector<uint8_t>& raw)
{
    std::vector<uint32_t> ids;
    for (const auto& entry : parseEffectListFile (juce::MemoryBlock (raw.data(), raw.size())))
        ids.push_back (entry.effectId());
    return ids;
}
} // namespace

TEST (EffectListParser, ReadsTheRecordsOfEverySectionAndNothingElse)
{
    struct Case
    {
        std::string name;
        std::vector<uint8_t> file;
        std::vector<uint32_t> ids;
    };
    // Passing true leaves off the end marker. Without its last 5 bytes the second record has 21 of
    // its 26, so only the first may be read.
    auto tail = EffectListBuilder().section (5).record (one).record (two).buildBytes (true);
    tail.resize (tail.size() - 5); // the last record cut short
    // A record counts only inside a section, with a non-zero id and its slot in use: the free slot
    // has the id 0x05000009 and is still skipped. A complete last record is also dropped when
    // nothing follows it, so a file must close its last section for that record to be seen.
    const std::vector<Case> cases {
        { "empty file", {}, {} },
        { "no section marker", EffectListBuilder::recordBytes (one), {} },
        { "a zero id is skipped", EffectListBuilder().section (5).record (zero).record (one).buildBytes(), { 0x05000001 } },
        { "a free slot is skipped", EffectListBuilder().section (5).freeSlot (0x05000009).record (one).buildBytes(),
          { 0x05000001 } },
        { "two sections", EffectListBuilder().section (5).record (one).record (two).section (4).record (three).buildBytes(),
          { 0x05000001, 0x05000002, 0x04000003 } },
        { "bytes between sections are not read",
          EffectListBuilder().section (5).record (one).end().bytes (EffectListBuilder::recordBytes (two)).section (4).record (three).buildBytes(),
          { 0x05000001, 0x04000003 } },
        { "'<' ends a section",
          EffectListBuilder().section (5).record (one).end().bytes ({ '<', 'x', 'x', 'x' }).bytes (EffectListBuilder::recordBytes (two)).buildBytes(),
          { 0x05000001 } },
        { "an empty section", EffectListBuilder().section (5).section (4).record (three).buildBytes(), { 0x04000003 } },
        { "a truncated tail", tail, { 0x05000001 } },
        { "a last record without an end marker needs more than its 26 bytes",
          EffectListBuilder().section (5).record (one).record (two).buildBytes (true), { 0x05000001 } },
        { "a marker at the very end", EffectListBuilder().section (5, 0).buildBytes (true), {} },
        { "longer zero padding", EffectListBuilder().section (4, 40).record (three).buildBytes(), { 0x04000003 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (idsOf (c.file), c.ids);
    }
}

// The first record has short fields, padded and ended by a zero; the second fills its name field
// completely, so the reader must stop at the field's width as well.
TEST (EffectListParser, RecordFieldsStopAtTheirFirstZeroByte)
{
    const auto raw = EffectListBuilder().section (5).record (two).record ({ "THIRTEEN_.VD2", "1.234", 0x05000003, 1, true, {} }).buildBytes();
    const auto records = parseEffectListFile (juce::MemoryBlock (raw.data(), raw.size()));
    // Stops the test here on a wrong count, since the lines below index both records.
    ASSERT_EQ (records.size(), 2u);
    EXPECT_EQ (SW::effectFileName (records[0]), "TWO.VD2");
    EXPECT_EQ (SW::effectVersionText (records[0]), "2.1");
    // Favourite is set while installed is 0, so a reader that mixed up the two flags would fail.
    EXPECT_TRUE (records[0].favorite());
    EXPECT_EQ (records[0].installed(), 0);
    EXPECT_EQ (SW::effectFileName (records[1]), "THIRTEEN_.VD2") << "13 characters, no terminator";
    EXPECT_EQ (SW::effectVersionText (records[1]), "1.23") << "4 characters at most";
}

TEST (EffectSupport, EachConditionFailingAloneRefuses)
{
    // The device has generations 0x2 and 0x4, and features 0 and 2, with versions 3 and 1.
    CapabilityInfo available;
    available.generationBits = 0x6;
    available.featureMask = 0x5;
    available.level = 2;
    available.versions[0] = 3;
    available.versions[2] = 1;

    // Fits with nothing to spare: 0x4 & 0x6 and 0x1 & 0x5 are non-zero, and level 2 and version 3
    // equal the device's. Equality is therefore enough.
    CapabilityInfo fits;
    fits.generationBits = 0x4;
    fits.featureMask = 0x1;
    fits.level = 2;
    fits.versions[0] = 3;

    struct Case
    {
        std::string name;
        std::function<void (CapabilityInfo&)> change;
        bool supported;
    };
    // One shared feature with a low enough version will do: with mask 0x5, feature 0 asks for 9
    // against 3, but feature 2 asks for 1 against 1. With mask 0x3, feature 1 is not on the
    // device, so its 200 is ignored and feature 0 decides.
    const std::vector<Case> cases {
        { "all four hold", [] (CapabilityInfo&) {}, true },
        { "no common generation", [] (CapabilityInfo& c) { c.generationBits = 0x1; }, false },
        { "no common feature", [] (CapabilityInfo& c) { c.featureMask = 0x2; }, false },
        { "level above the device's", [] (CapabilityInfo& c) { c.level = 3; }, false },
        { "every common feature's version above the device's", [] (CapabilityInfo& c) { c.versions[0] = 4; }, false },
        { "one common feature's version is enough", [] (CapabilityInfo& c) { c.featureMask = 0x5; c.versions[0] = 9; c.versions[2] = 1; }, true },
        { "versions of features the device lacks are not looked at", [] (CapabilityInfo& c) { c.featureMask = 0x3; c.versions[1] = 200; }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh copy for each case keeps one change from leaking into the next.
        auto required = fits;
        c.change (required);
        EXPECT_EQ (SW::isSupported (required, available), c.supported);
    }
}
