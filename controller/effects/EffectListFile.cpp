/*
 * Finds sections and records in an effect-list file held in memory, and decides where an effect's
 * record belongs. findPlace walks the sections to a starting record, and planAdd then looks at
 * that record and those after it to choose what to do. Nothing here changes the file: new sections
 * and records are built as separate data for the caller to put in.
 */
#include "controller/effects/EffectListFile.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint8_t sectionMarker[4] = { '>', '>', '>', 0 };
constexpr uint8_t endMarker[4] = { '<', '<', '<', 0 };

int64_t findBytes (const uint8_t* data, size_t size, size_t from, const uint8_t (&pattern)[4])
{
    // Comparing i + 4 with the size keeps the read inside the data; a start beyond the end finds
    // nothing.
    for (size_t i = from; i + 4 <= size; ++i)
        if (std::memcmp (data + i, pattern, 4) == 0)
            return (int64_t) i;
    return -1;
}
} // namespace

EffectListFile::EffectListFile (const juce::MemoryBlock& file)
    : bytes (static_cast<const uint8_t*> (file.getData())), length (file.getSize())
{
}

int64_t EffectListFile::findSectionMarker (size_t from) const
{
    return findBytes (bytes, length, from, sectionMarker);
}

int64_t EffectListFile::firstRecordOffset (size_t marker) const
{
    // Eight bytes cover the marker and the category. The zeros after them are skipped whatever
    // their number, so a record cannot start with a zero byte. The result is the file's length
    // when nothing follows.
    size_t position = std::min (length, marker + 8);
    while (position < length && bytes[position] == 0)
        ++position;
    return (int64_t) position;
}

uint32_t EffectListFile::categoryAt (size_t marker) const
{
    uint32_t value = 0;
    // Lowest byte first; bytes beyond the end of the file count as zero.
    for (size_t i = 0; i < 4 && marker + 4 + i < length; ++i)
        value |= (uint32_t) bytes[marker + 4 + i] << (8 * i);
    return value;
}

int64_t EffectListFile::afterLastEndMarker() const
{
    int64_t last = -1;
    for (int64_t at = findBytes (bytes, length, 0, endMarker); at >= 0; at = findBytes (bytes, length, (size_t) at + 1, endMarker))
        last = at;
    return last < 0 ? -1 : last + 4;
}

DeviceEffectListEntry EffectListFile::recordAt (size_t offset) const
{
    DeviceEffectListEntry entry;
    // An offset without room for a whole record gives an all-zero one, with id 0 and not
    // installed.
    if (fits ((int64_t) offset))
        std::copy (bytes + offset, bytes + offset + DeviceEffectListEntry::size, entry.bytes.begin());
    return entry;
}

int64_t EffectListFile::findPlace (uint32_t id, bool onlyCategory, bool newInstall) const
{
    for (auto marker = findSectionMarker (0); marker >= 0;)
    {
        auto record = firstRecordOffset ((size_t) marker);
        // The category is the id's top byte: 0x05001234 belongs to category 5.
        const bool counts = ! onlyCategory || categoryAt ((size_t) marker) == (id >> 24);
        if (counts && fits (record))
        {
            if (newInstall)
            {
                // The id is not compared for a new install. An end byte here means an empty
                // section, and the search goes on to the next.
                if (bytes[record] != endByte)
                    return record;
            }
            else
            {
                for (; isRecord (record); record += (int64_t) DeviceEffectListEntry::size)
                    if (recordAt ((size_t) record).effectId() == id)
                        return record;
            }
        }
        // Going on from where the records were left, and at least past this marker, makes every
        // round move forward.
        marker = findSectionMarker ((size_t) std::max<int64_t> (record, marker + 4));
    }
    return -1;
}

EffectListFile::AddPlan EffectListFile::planAdd (size_t place, uint32_t id, bool upgrade, bool newInstall) const
{
    // The order of these tests matters: an upgrade or a free slot replaces the record before its
    // installed byte or id is looked at.
    const auto first = recordAt (place);
    if (upgrade || first.isFreeSlot())
        return { AddPlan::Kind::replace, place };
    if (first.installed() == 0 && ! newInstall)
        return { AddPlan::Kind::restore, place };
    if (first.effectId() == id)
        return { AddPlan::Kind::present, place };

    // In id order: after the last lower id from the second record on, else in front.
    size_t insertAt = place;
    // With ids 3, 9 and 12 from offset 100, adding 10 passes 9 at 126 and gives 152, just before
    // 12.
    for (auto record = (int64_t) place + (int64_t) DeviceEffectListEntry::size; isRecord (record);
         record += (int64_t) DeviceEffectListEntry::size)
    {
        const auto entry = recordAt ((size_t) record);
        if (entry.isFreeSlot())
            continue;
        const auto other = entry.effectId();
        if (other == id)
            return { AddPlan::Kind::present, (size_t) record };
        if (other != 0 && other < id)
            insertAt = (size_t) record + DeviceEffectListEntry::size;
    }
    return { AddPlan::Kind::insert, insertAt };
}

juce::MemoryBlock EffectListFile::newSection (uint32_t id)
{
    juce::MemoryOutputStream out;
    out.writeRepeatedByte (0, sectionHeaderZeros);
    out.write (sectionMarker, 4);
    // The 16-bit category and the first two padding zeros together form the 32-bit value that
    // categoryAt reads.
    out.writeShort ((short) (uint16_t) (id >> 24));
    out.writeRepeatedByte (0, sectionPadding);

    DeviceEffectListEntry placeholder;
    // The 0xFF first byte ends the zero padding for firstRecordOffset and marks a free slot, which
    // planAdd answers with a replace.
    placeholder.bytes.fill (DeviceEffectListEntry::freeSlot);
    for (size_t i = 0; i < 4; ++i)
        placeholder.bytes[DeviceEffectListEntry::idByte + i] = (uint8_t) (id >> (8 * (3 - i))); // most significant first
    out.write (placeholder.bytes.data(), placeholder.bytes.size());
    out.write (endMarker, 4);
    return out.getMemoryBlock();
}

DeviceEffectListEntry EffectListFile::makeRecord (const std::string& fileName, const std::string& versionText,
                                                  bool favorite, uint32_t id)
{
    DeviceEffectListEntry entry;
    // Longer texts are cut to their fields and shorter ones leave zeros behind them. The version
    // begins at byte 13, right after the name.
    std::copy_n (fileName.begin(), std::min<size_t> (fileName.size(), 13), entry.bytes.begin());
    std::copy_n (versionText.begin(), std::min<size_t> (versionText.size(), 4), entry.bytes.begin() + 13);
    entry.bytes[DeviceEffectListEntry::favoriteByte] = favorite ? 1 : 0;
    entry.bytes[DeviceEffectListEntry::installedByte] = 1;
    entry.setEffectId (id);
    return entry;
}
