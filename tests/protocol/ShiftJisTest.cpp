#include "protocol/patch/ShiftJis.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct RoundTrip
{
    const char* what;
    std::string utf8;
    std::string shiftJis;
};
} // namespace

TEST (ShiftJis, ConvertsBothWays)
{
    const RoundTrip cases[] = {
        { "full-width katakana", "\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A", "\x83\x4A\x83\x5E\x83\x4A\x83\x69" },
        // Each half-width kana grows from one byte to three: more than twice the source.
        { "half-width katakana", "\xEF\xBD\xB6\xEF\xBE\x80\xEF\xBD\xB6\xEF\xBE\x85", "\xB6\xC0\xB6\xC5" },
        { "backslash and tilde stay ASCII", "C:\\dir~1", "C:\\dir~1" },
        { "kanji mixed with ASCII", "Amp \xE9\x9F\xB3", "Amp \x89\xB9" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (convertShiftJis (c.utf8, false), c.shiftJis) << c.what;
        EXPECT_EQ (convertShiftJis (c.shiftJis, true), c.utf8) << c.what;
    }
}

TEST (ShiftJis, LongHalfWidthTextIsNotCut)
{
    std::string shiftJis (300, '\xB1'); // half-width "a"
    const auto utf8 = convertShiftJis (shiftJis, true);
    EXPECT_EQ (utf8.size(), 900u);
    EXPECT_EQ (convertShiftJis (utf8, false), shiftJis);
}

TEST (ShiftJis, EmptyInvalidAndUnrepresentableTexts)
{
    EXPECT_EQ (convertShiftJis ("", true), "");
    EXPECT_EQ (convertShiftJis ("", false), "");

    // Not valid in its own encoding: comes back unchanged.
    EXPECT_EQ (convertShiftJis ("ab\x83", true), "ab\x83");
    EXPECT_EQ (convertShiftJis ("ab\xC3\x28", false), "ab\xC3\x28");

    // Hangul has no Shift-JIS form: the whole result is empty.
    EXPECT_EQ (convertShiftJis ("ok \xED\x95\x9C", false), "");

    // The result ends at its first zero byte.
    EXPECT_EQ (convertShiftJis (std::string ("ab\0cd", 5), true), "ab");
}
