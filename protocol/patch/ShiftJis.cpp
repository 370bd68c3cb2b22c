/*
 * Converts text between CP932 and UTF-8 and turns the three possible outcomes into a plain string,
 * so an empty result can mean empty input, a leading zero byte or a character without a target
 * form.
 */
#include "protocol/patch/ShiftJis.h"

#include "platform/TextConversion.h"

namespace
{
constexpr const char* shiftJisEncoding = "CP932";
constexpr const char* utf8Encoding = "UTF-8";
} // namespace

std::string convertShiftJis (const std::string& text, bool toUtf8)
{
    if (text.empty())
        return {};

    std::string out;
    const auto result = toUtf8 ? platform::convertText (text, shiftJisEncoding, utf8Encoding, out)
                               : platform::convertText (text, utf8Encoding, shiftJisEncoding, out);
    switch (result)
    {
        case platform::ConversionResult::converted:
            break;
        case platform::ConversionResult::invalidSource:
            return text;
        case platform::ConversionResult::notRepresentable:
            return {};
    }

    // Drops zero padding, such as replaceChunkText() adds.
    const auto zero = out.find ('\0');
    if (zero != std::string::npos)
        out.resize (zero);
    return out;
}
