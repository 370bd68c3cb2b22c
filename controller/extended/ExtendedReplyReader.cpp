/*
 * Turns device messages into records by moving one cursor through the fields in message order.
 * Each read advances the cursor, so the order of the reads is the message layout: swapping or
 * dropping one shifts the fields after it. The two list readers accept a message that ends among
 * the names and return the entries read so far, while one that ends in the fixed fields throws to
 * the caller.
 */
#include "controller/extended/ExtendedReplyReader.h"

#include <stdexcept>

namespace
{
uint16_t read14 (const SysExMessage& m, uint32_t& cursor)
{
    return m.readUint16L7 (cursor);
}
} // namespace

ExtendedReplyReader::SongList ExtendedReplyReader::readSongList (const SysExMessage& reply)
{
    SongList list;
    uint32_t cursor = fieldsStart;
    list.flag = reply.readByte (cursor) != 0;
    list.first = read14 (reply, cursor);
    list.last = read14 (reply, cursor);
    list.nameLength = reply.readByte (cursor);

    // Counted up to last inclusive; a last below first gives no songs.
    for (uint32_t n = list.first; n <= list.last; ++n)
    {
        // The try covers the names alone, so a broken header still throws. The string is read
        // before push_back runs, so a name cut short adds no entry.
        try
        {
            list.songs.push_back ({ (uint16_t) n, reply.readString (cursor, list.nameLength) });
        }
        catch (const std::runtime_error& e)
        {
            list.error = e.what();
            break;
        }
    }
    return list;
}

ExtendedReplyReader::IrList ExtendedReplyReader::readIrList (const SysExMessage& reply, int maskWordCount)
{
    IrList list;
    uint32_t cursor = fieldsStart;
    list.flag = reply.readByte (cursor) != 0;
    const uint8_t countLow = reply.readByte (cursor);
    const uint8_t countHigh = reply.readByte (cursor);
    // The low seven bits come first: 0x10 then 0x02 gives (2 << 7) | 16 = 272.
    list.slotCount = ((unsigned) countHigh << 7) | countLow;
    const uint8_t factoryLow = reply.readByte (cursor);
    const uint8_t factoryHigh = reply.readByte (cursor);
    list.factoryCount = (int32_t) (factoryLow | (factoryHigh << 7));
    // The names follow the mask words, so a wrong maskWordCount makes them start at the wrong
    // byte.
    for (int k = 0; k < maskWordCount; ++k)
        list.maskWords.push_back (reply.readUint32L7 (cursor));

    for (unsigned slot = 0; slot < list.slotCount; ++slot)
    {
        if (reply.bytes.size() < (size_t) cursor + irNameLength)
            break; // no name for this slot or any after it
        const auto word = slot / 32;
        // This is the whole word shared by 32 slots, not the slot's own bit, and 0 past the words
        // read; isSlotUsed picks out the bit.
        const int32_t usage = word < list.maskWords.size() ? (int32_t) list.maskWords[word] : 0;
        list.entries.push_back ({ slot, usage, reply.readString (cursor, irNameLength) });
    }
    return list;
}

bool ExtendedReplyReader::isSlotUsed (const std::vector<uint32_t>& maskWords, unsigned slot)
{
    // Slot 37 is bit 5 of word 1.
    const auto word = slot / 32;
    return word < maskWords.size() && ((maskWords[word] >> (slot % 32)) & 1u) != 0;
}

ExtendedReplyReader::Preselect ExtendedReplyReader::readPreselect (const SysExMessage& message)
{
    uint32_t cursor = fieldsStart;
    Preselect p;
    p.bank = read14 (message, cursor);
    p.row = read14 (message, cursor);
    p.column = read14 (message, cursor);
    return p;
}

ExtendedReplyReader::RhythmLooper ExtendedReplyReader::readRhythmLooper (const SysExMessage& message)
{
    uint32_t cursor = fieldsStart;
    RhythmLooper r;
    for (auto& b : r.bytes)
        b = message.readByte (cursor);
    r.valueA = message.readByte (cursor);
    r.valueB = read14 (message, cursor);
    r.valueC = message.readByte (cursor);
    return r;
}

ExtendedReplyReader::FileOpen ExtendedReplyReader::readFileOpen (const SysExMessage& message)
{
    uint32_t cursor = fieldsStart;
    FileOpen f;
    f.value = message.readUint32L7 (cursor);
    (void) message.readUint32L7 (cursor); // not used
    // The unused number still has to be read: it moves the cursor from 10 to 15, where the name
    // starts.
    f.name = message.readString (cursor, 12);
    return f;
}
