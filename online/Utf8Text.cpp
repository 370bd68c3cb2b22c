/*
 * Decodes outside bytes by skipping a byte-order mark, cutting at the first zero byte and checking
 * the rest, with an empty string for whatever fails.
 */
#include "online/Utf8Text.h"

juce::String decodeUtf8Text (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    const auto* start = static_cast<const char*> (data);
    // The casts matter where char is signed: 0xEF would compare as a negative number.
    if (size >= 3 && (uint8_t) start[0] == 0xEF && (uint8_t) start[1] == 0xBB && (uint8_t) start[2] == 0xBF)
    {
        start += 3;
        size -= 3;
    }
    size_t length = 0;
    while (length < size && start[length] != 0)
        ++length;
    // The check and the conversion take int lengths, so a longer text is refused before the casts.
    if (length == 0 || length > (size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (start, (int) length))
        return {};
    return juce::String::fromUTF8 (start, (int) length);
}
