#pragma once

#include <cstddef>

// Well-formed UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing above
// U+10FFFF. JUCE's own check lets overlong forms through, and its strings then hold bytes that
// do not come back the same once written.
struct Utf8Check
{
    static bool isWellFormed (const char* text, size_t size);
};
