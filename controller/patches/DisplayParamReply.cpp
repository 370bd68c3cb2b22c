/*
 * Turns the reply carrying the device's display texts into records and interprets single texts.
 * Reading only slices the message and keeps both the raw bytes and the text. The caller then picks
 * the interpretation by parameter and unit: a code with a number from the raw bytes, or a looper
 * state or an on/off number from the text. Nothing here holds state or throws on odd text; each
 * interpretation has a fallback value.
 */
#include "controller/patches/DisplayParamReply.h"

#include <algorithm>
#include <cstring>
#include <utility>

std::vector<DisplayParamReply::Record> DisplayParamReply::read (const SysExMessage& reply)
{
    std::vector<Record> records;
    const auto size = reply.bytes.size();
    // The end is tested by adding, so a size below 5 cannot wrap around. A 34-byte reply gives
    // records at 5 and 19; the next would end at 47 and is left.
    for (size_t at = fieldsStart; at + recordLength <= size; at += recordLength)
    {
        const uint8_t* r = reply.bytes.data() + at;
        Record record;
        record.slot = r[0];
        record.param = r[1];
        record.flags = r[2];
        std::memcpy (record.textBytes.data(), r + 4, textLength);
        // A text that fills all 10 bytes has no terminator, so the length stops at textLength too.
        size_t length = 0;
        while (length < textLength && record.textBytes[length] != 0)
            ++length;
        record.text.assign (reinterpret_cast<const char*> (record.textBytes.data()), length);
        records.push_back (std::move (record));
    }
    return records;
}

DisplayParamReply::TextCode DisplayParamReply::textCodeOf (const std::array<uint8_t, textLength>& text)
{
    TextCode result;
    if (text[0] < 0x16 || text[0] > 0x1A)
        return result;
    uint32_t code = text[0];
    uint8_t number = 0;
    bool numberMode = false;
    // Bytes 0x16 'A' 'x' '1' '2' give code 0x1641 and number 12: bytes before the 'x' are shifted
    // into the code, those after it are decimal digits.
    for (size_t i = 1; i <= 4; ++i)
    {
        const uint8_t b = text[i];
        if (b == 0 || (i == 4 && (b == ' ' || b == 'x')))
            break;
        if (b == ' ')
            continue;
        if (b == 'x')
        {
            numberMode = true;
            continue;
        }
        if (numberMode)
            number = (uint8_t) (number * 10 + (b - '0'));
        else
            code = (code << 8) | b;
    }
    result.code = (int32_t) code;
    result.number = number;
    return result;
}

int32_t DisplayParamReply::looperStateOf (const std::string& text, int32_t current)
{
    static const std::pair<const char*, int32_t> states[] {
        { "NO_DATA", 0 }, { " ", 1 }, { "", 1 }, { "PRECOUNT", 2 }, { "REC", 3 }, { "PLAY", 4 },
        { "ODUB", 5 }, { "FINISH", 6 }, { "FADE OUT", 7 }, { "STOP", 8 },
    };
    for (const auto& [name, state] : states)
        if (text == name)
            return state;
    return current;
}

int DisplayParamReply::onOffValueOf (const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long value = 0;
    // Capping at every step keeps a long run of digits from overflowing; "  -12" gives -12.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long> (value * 10 + (text[i] - '0'), 1000000);
    return (int) (negative ? -value : value);
}
