/*
 * Checks the plain device record on its own, without a controller or a device. Fresh records are
 * read for their defaults and built-in name tables, then fields are set directly and the lookups
 * called. The rule shared by the lookups is that an index past the end gives an empty name or
 * false instead of an error.
 */
#include "controller/core/DeviceData.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (DeviceData, AFreshRecordHasItsTablesAndNothingElse)
{
    const DeviceData data;
    EXPECT_EQ (data.tuner.calibration, 0);
    EXPECT_EQ (data.tuner.type, 0);
    EXPECT_FALSE (data.tuner.flag);
    EXPECT_EQ (data.tempo, 0);
    EXPECT_TRUE (data.songs.empty());
    EXPECT_TRUE (data.irSlots.empty());
    EXPECT_EQ (data.effectSupport.generationBits, 0u);
    EXPECT_EQ (data.patchSupport.level, 0);

    EXPECT_EQ (data.rhythmPatternNames.size(), 68u);
    EXPECT_EQ (data.rhythmPatternName (0), "GUIDE");
    EXPECT_EQ (data.rhythmPatternName (11), "R'n'R");
    EXPECT_EQ (data.rhythmPatternName (25), "70's Soul");
    // The 68 names have indexes 0 to 67, so 67 is the last one and 68 the first past the end.
    EXPECT_EQ (data.rhythmPatternName (67), "Metro");
    EXPECT_EQ (data.rhythmPatternName (68), "");
    EXPECT_EQ (data.tuner.guitarTypeNames,
               (std::vector<std::string> { "Chromatic", "Guitar", "Open A", "Open D", "Open E", "Open G", "DADGAD" }));
    EXPECT_EQ (data.tuner.bassTypeNames, (std::vector<std::string> { "Chromatic", "Bass" }));
}

TEST (DeviceData, TunerTypeNamesByDeviceKindWithABoundCheck)
{
    // The flag picks the table: type 1 is Guitar or Bass, and type 2, valid among the seven guitar
    // names, is already past the two bass names.
    struct Case
    {
        uint8_t type;
        bool bass;
        const char* name;
    } cases[] = { { 0, false, "Chromatic" }, { 1, false, "Guitar" }, { 1, true, "Bass" }, { 6, false, "DADGAD" },
                  { 7, false, "" },          { 2, true, "" },         { 255, false, "" } };
    DeviceData data;
    for (const auto& c : cases)
    {
        data.tuner.type = c.type;
        EXPECT_EQ (data.tunerTypeName (c.bass), c.name) << (int) c.type << (c.bass ? " bass" : " guitar");
    }
}

TEST (DeviceData, IrSlotsAreInUseByTheirUsageWord)
{
    DeviceData data;
    data.irSlots = { { 0x5, "A" }, { 0x5, "" }, { 0x5, "C" } };
    EXPECT_TRUE (data.isIrSlotUsed (0));
    EXPECT_FALSE (data.isIrSlotUsed (1));
    EXPECT_TRUE (data.isIrSlotUsed (2));
    EXPECT_FALSE (data.isIrSlotUsed (3)) << "past the list";
}

TEST (DeviceData, TunerNeedleFromTheRecord)
{
    DeviceData data;
    data.tuner.highByte = 64;
    // Tested with isnan because NaN equals nothing, itself included.
    EXPECT_TRUE (std::isnan (tunerNeedleOffset (data))) << "no value while the tuner flag is clear";
    data.tuner.flag = true;
    EXPECT_EQ (tunerNeedleOffset (data), 0.0f);
    data.tuner.highByte = 1;
    // 64 is the centre; 1 lies 63 steps below it and gives -50.
    EXPECT_EQ (tunerNeedleOffset (data), -50.0f);
}
