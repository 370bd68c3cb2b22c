/*
 * Appends the pieces of an effect-list file to one byte vector in call order, remembering only
 * whether a section is open. Records, free slots and raw bytes go in without a check for an open
 * section, so a test can also write malformed lists.
 */
#include "support/EffectListBuilder.h"

namespace strumwell::test
{
EffectListBuilder& EffectListBuilder::section (uint32_t category, size_t padding)
{
    if (open)
        end();
    data.insert (data.end(), 22, 0);
    data.insert (data.end(), { '>', '>', '>', 0 });
    // Least significant byte first: category 0x0102 gives 02 01 00 00. With the default padding a
    // section's head is 22 + 4 + 4 + 18 = 48 bytes.
    for (int i = 0; i < 4; ++i)
        data.push_back ((uint8_t) (category >> (8 * i)));
    data.insert (data.end(), padding, 0);
    open = true;
    return *this;
}

EffectListBuilder& EffectListBuilder::record (const Record& r)
{
    const auto raw = recordBytes (r);
    data.insert (data.end(), raw.begin(), raw.end());
    return *this;
}

EffectListBuilder& EffectListBuilder::freeSlot (uint32_t id)
{
    std::vector<uint8_t> raw (26, 0xFF);
    // The reverse of recordBytes(): id 0x01020304 is stored here as 01 02 03 04, in a record as 04
    // 03 02 01.
    raw[19] = (uint8_t) (id >> 24);
    raw[20] = (uint8_t) (id >> 16);
    raw[21] = (uint8_t) (id >> 8);
    raw[22] = (uint8_t) id;
    data.insert (data.end(), raw.begin(), raw.end());
    return *this;
}

EffectListBuilder& EffectListBuilder::bytes (const std::vector<uint8_t>& raw)
{
    data.insert (data.end(), raw.begin(), raw.end());
    return *this;
}

EffectListBuilder& EffectListBuilder::end()
{
    data.insert (data.end(), { '<', '<', '<', 0 });
    open = false;
    return *this;
}

std::vector<uint8_t> EffectListBuilder::buildBytes (bool leaveOpen) const
{
    // Closing the section on a copy leaves the builder as it was, so more records can follow after
    // a build.
    auto copy = data;
    if (open && ! leaveOpen)
        copy.insert (copy.end(), { '<', '<', '<', 0 });
    return copy;
}

juce::MemoryBlock EffectListBuilder::build (bool leaveOpen) const
{
    const auto raw = buildBytes (leaveOpen);
    return juce::MemoryBlock (raw.data(), raw.size());
}

std::vector<uint8_t> EffectListBuilder::recordBytes (const Record& r)
{
    std::vector<uint8_t> raw (26, 0);
    // Longer names are cut and shorter ones stay zero-filled; a name of 13 bytes has no zero after
    // it, and the version starts right behind it.
    for (size_t i = 0; i < r.fileName.size() && i < 13; ++i)
        raw[i] = (uint8_t) r.fileName[i];
    for (size_t i = 0; i < r.version.size() && i < 4; ++i)
        raw[13 + i] = (uint8_t) r.version[i];
    raw[17] = r.favorite ? 1 : 0;
    raw[18] = r.installed;
    for (int i = 0; i < 4; ++i)
        raw[19 + (size_t) i] = (uint8_t) (r.id >> (8 * i));
    for (size_t i = 0; i < 3; ++i)
        raw[23 + i] = r.reserved[i];
    return raw;
}
} // namespace strumwell::test
