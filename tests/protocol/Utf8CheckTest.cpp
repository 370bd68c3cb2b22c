#include "protocol/support/Utf8Check.h"

#include <gtest/gtest.h>

#include <string>

TEST (Utf8Check, TakesWellFormedTextOnly)
{
    struct Case
    {
        std::string bytes;
        bool wellFormed;
    } cases[] = {
        { "", true },
        { "plain ASCII", true },
        { "\xC3\xA9", true },                 // é
        { "\xE3\x83\x91\xE3\x83\x83", true }, // katakana
        { "\xF0\x9F\x8E\xB8", true },         // U+1F3B8
        { "\xEF\xBF\xBF", true },             // U+FFFF
        { "\xF4\x8F\xBF\xBF", true },         // U+10FFFF
        { "\xC1\x83", false },                // overlong 'C'
        { "\xC0\xAF", false },                // overlong '/'
        { "\xE0\x80\xAF", false },            // overlong, three bytes
        { "\xF0\x80\x80\xAF", false },        // overlong, four bytes
        { "\xED\xA0\x80", false },            // a surrogate
        { "\xF4\x90\x80\x80", false },        // above U+10FFFF
        { "\xF5\x80\x80\x80", false },
        { "\x80", false },                    // a continuation without a lead
        { "\xC3", false },                    // cut short
        { "\xE3\x83", false },
        { "\xC3\x28", false },                // not a continuation
        { "\xE3\x83\x28", false },
        { "\xFF", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Utf8Check::isWellFormed (c.bytes.data(), c.bytes.size()), c.wellFormed) << testing::PrintToString (c.bytes);
}
