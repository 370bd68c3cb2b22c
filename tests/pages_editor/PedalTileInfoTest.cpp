/*
 * Checks how pedalTileInfoOf turns a controller's effect record and a module's parameter
 * descriptions into the fields a tile draws. One record is filled with a knob per case, converted
 * once, and then compared field by field, so the cases also show that knobs keep their order and
 * do not affect each other.
 */
#include "controller/patches/ParamInfoReply.h"
#include "pages/editor/tiles/PedalTileInfo.h"

#include <gtest/gtest.h>

TEST (PedalTileInfo, ReadsTheControllersRecordIntoTheTilesFields)
{
    EffectInfo record;
    record.name = "Drive";
    record.versionText = "OD/DS";
    record.active = true;
    record.secondOn = false;
    record.secondOff = true;
    record.valid = true;
    record.flags = (1 << 6) | (1 << 8);
    record.effectId = 0x05000123;
    record.category = 5;
    record.looperState = 4;

    struct Case
    {
        const char* what;
        int displayValue;
        std::array<uint8_t, 4> displayFlags;
        uint16_t max, altMax;
        uint32_t flagWord;
        uint8_t paramIndex;
        int noteCode, multiplier;
        bool textOnly, inverted, pedal;
    };
    // The second case carries 0x192E as display value and 4 as its first display flag, and has to
    // come out as note code 0x192E with multiplier 4. The last case has paramIndex 9 with only
    // three descriptions, so its marks must stay false instead of being read past the end.
    const Case cases[] {
        { "a plain knob", 0, { 0, 0, 0, 0 }, 100, 0, 0, 0, 0, 0, false, false, false },
        { "a dotted note with a multiplier", 0x192E, { 4, 1, 0, 0 }, 12, 3, 1u << 3, 1, 0x192E, 4, false, true, false },
        { "text only, with the pedal mark", 0, { 0, 0, 1, 0 }, 5, 0, (1u << 15) | (1u << 18), 2, 0, 0, true, false, true },
        { "past the module's descriptions", 0, { 0, 0, 0, 1 }, 7, 9, 1u << 12, 9, 0, 0, false, false, false },
    };
    const std::vector<VdlParamInfo> descriptions { { "Gain", "", false, false },
                                                   { "Time", "", true, false },
                                                   { "Mode", "", false, true } };
    for (const auto& c : cases)
    {
        EffectInfoParam knob;
        knob.name = c.what;
        knob.valueText = "42";
        knob.displayValue = c.displayValue;
        knob.displayFlags = c.displayFlags;
        // The maxima and the flag word travel packed in one element and must be unpacked
        // unchanged; the 77 is not compared below.
        knob.deviceParam = ParamInfoReply::paramElement (c.max, c.altMax, 77, c.flagWord);
        knob.value = 42;
        knob.paramIndex = c.paramIndex;
        record.params.push_back (knob);
    }
    // Only the last knob gets the tempo mark, so the check on i + 1 also catches a mark that
    // spreads to the others.
    record.params.back().isTempo = true;

    const auto tile = pedalTileInfoOf (record, descriptions);
    EXPECT_EQ (tile.name, "Drive");
    EXPECT_EQ (tile.typeName, "OD/DS");
    EXPECT_TRUE (tile.isOn);
    EXPECT_FALSE (tile.secondState);
    EXPECT_TRUE (tile.secondStateClear);
    EXPECT_TRUE (tile.valid);
    EXPECT_EQ (tile.flags, record.flags);
    EXPECT_EQ (tile.effectId, 0x05000123u);
    EXPECT_EQ (tile.category, 5u);
    EXPECT_EQ (tile.looperState, 4);
    // The loop below indexes params by case, so a wrong count has to stop the test here.
    ASSERT_EQ (tile.params.size(), std::size (cases));
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        const auto& p = tile.params[i];
        SCOPED_TRACE (c.what);
        EXPECT_EQ (p.name, c.what);
        EXPECT_EQ (p.valueText, "42");
        EXPECT_EQ (p.noteCode, c.noteCode);
        EXPECT_EQ (p.multiplier, c.multiplier);
        EXPECT_EQ (p.textOnly, c.textOnly);
        EXPECT_EQ (p.nameInverted, c.inverted);
        EXPECT_EQ (p.pMark, c.pedal);
        EXPECT_EQ (p.max, c.max);
        EXPECT_EQ (p.altMax, c.altMax);
        EXPECT_EQ (p.displayFlags, (uint64_t) c.flagWord);
        EXPECT_EQ (p.value, 42);
        EXPECT_EQ (p.paramIndex, c.paramIndex);
        EXPECT_EQ (p.isTempo, i + 1 == std::size (cases));
    }
}
