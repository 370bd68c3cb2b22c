#pragma once

#include <string>

namespace platform
{
enum class ConversionResult
{
    converted,
    invalidSource,   // the text is not valid in its own encoding
    notRepresentable // a character has no form in the target encoding
};

// Converts text between two iconv encodings. The output grows as needed, so nothing is cut.
// On failure `out` is left empty.
ConversionResult convertText (const std::string& text, const char* fromEncoding, const char* toEncoding,
                              std::string& out);
} // namespace platform
