/*
 * Puts together the bytes of a patch block. The setters only store header values, while the chunk
 * methods append finished bytes to one body string at once, so the order of the chunk calls is the
 * order in the block. build() then writes a 36-byte header, the slot ids and the body. It leaves
 * the builder as it was, so a test can build, change a setting and build again.
 */
#include "support/PatchBlockBuilder.h"

#include "protocol/patch/BitFields.h"
#include "protocol/support/Constants.h"

namespace strumwell::test
{
namespace
{
// Low byte first, whatever the host's byte order: 0x01000020 becomes 20 00 00 01.
void appendUint32 (std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += (char) (uint8_t) (value >> (8 * i));
}

// Overwrites four bytes in place and does not grow the string, so offset + 4 must not pass its
// end.
void putUint32 (std::string& out, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        out[offset + i] = (char) (uint8_t) (value >> (8 * i));
}
} // namespace

PatchBlockBuilder PatchBlockBuilder::standard()
{
    EdtbRecord drive { true, 0x01000020, {} };
    for (size_t i = 0; i < drive.params.size(); ++i)
        drive.params[i] = (uint32_t) i + 1;
    const EdtbRecord second { true, 1, {} };
    const EdtbRecord empty {};

    PatchBlockBuilder builder;
    builder.generation (3)
        .featureMask (0x0000000100000005ull)
        .name ("Crunch")
        .slots ({ 0x01000020, 1, 0 })
        .text ("TXE1", "Warm drive")
        .text ("TXJ1", "\x83\x4A\x83\x5E") // katakana in Shift-JIS
        .effectTable ({ drive, second, empty })
        .patchWords ("PRM2", { 1, 2, 4, 0, 0, 3, 5, 120, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 2 });
    return builder;
}

PatchBlockBuilder& PatchBlockBuilder::generation (uint32_t bits)
{
    generationBits = bits;
    return *this;
}

PatchBlockBuilder& PatchBlockBuilder::featureMask (uint64_t value)
{
    mask = value;
    return *this;
}

PatchBlockBuilder& PatchBlockBuilder::name (const std::string& bytes)
{
    patchName = bytes;
    return *this;
}

PatchBlockBuilder& PatchBlockBuilder::slots (std::vector<uint32_t> ids)
{
    slotIds = std::move (ids);
    return *this;
}

PatchBlockBuilder& PatchBlockBuilder::slotCount (uint32_t count)
{
    statedSlotCount = count;
    return *this;
}

PatchBlockBuilder& PatchBlockBuilder::totalLength (uint32_t length)
{
    statedTotalLength = length;
    return *this;
}

PatchBlockBuilder& PatchBlockBuilder::chunk (const std::string& tag, const std::string& data)
{
    return chunkWithLength (tag, (uint32_t) data.size(), data);
}

// The stated length is written unchecked, so it can disagree with the data. A tag longer than four
// bytes is cut; a shorter one is not filled up and would shift the length field.
PatchBlockBuilder& PatchBlockBuilder::chunkWithLength (const std::string& tag, uint32_t statedLength,
                                                       const std::string& data)
{
    body += tag.substr (0, 4);
    appendUint32 (body, statedLength);
    body += data;
    return *this;
}

PatchBlockBuilder& PatchBlockBuilder::text (const std::string& tag, const std::string& bytes)
{
    auto padded = bytes;
    // Rounds up to a multiple of 4: the 10 bytes of "Warm drive" become 12, 4 bytes stay 4, and an
    // empty text stays empty.
    padded.resize ((padded.size() + 3) / 4 * 4, '\0');
    return chunk (tag, padded);
}

std::string PatchBlockBuilder::packRecord (const EdtbRecord& record)
{
    std::vector<uint32_t> values { record.on ? 1u : 0u, record.id };
    values.insert (values.end(), record.params.begin(), record.params.end());
    // The switch, the id and the 19 params make 21 values, which edtbFieldWidths must describe in
    // this order.
    std::string bytes (24, '\0');
    packBitFields (reinterpret_cast<uint8_t*> (bytes.data()), values.data(), (unsigned) values.size(), edtbFieldWidths);
    return bytes;
}

std::string PatchBlockBuilder::packWords (const std::vector<int>& widths, const std::vector<uint32_t>& words)
{
    int bits = 0;
    for (int w : widths)
        bits += w;
    // Rounds up to whole bytes: 9 bits take 2 bytes.
    std::string bytes ((size_t) (bits + 7) / 8, '\0');
    auto values = words;
    // One value per width: missing words become zero and surplus ones are dropped.
    values.resize (widths.size(), 0);
    packBitFields (reinterpret_cast<uint8_t*> (bytes.data()), values.data(), (unsigned) values.size(), widths);
    return bytes;
}

PatchBlockBuilder& PatchBlockBuilder::effectTable (const std::vector<EdtbRecord>& records)
{
    std::string data;
    for (const auto& record : records)
        data += packRecord (record);
    return chunk ("EDTB", data);
}

PatchBlockBuilder& PatchBlockBuilder::patchWords (const std::string& tag, const std::vector<uint32_t>& words)
{
    // Any tag other than "PPRM" is packed with the "PRM2" widths.
    return chunk (tag, packWords (tag == "PPRM" ? pprmFieldWidths : prm2FieldWidths, words));
}

PatchBlockBuilder& PatchBlockBuilder::raw (const std::string& bytes)
{
    body += bytes;
    return *this;
}

juce::MemoryBlock PatchBlockBuilder::build() const
{
    std::string block ("PTCF");
    appendUint32 (block, 0); // total length, set below
    appendUint32 (block, generationBits);
    appendUint32 (block, statedSlotCount.value_or ((uint32_t) slotIds.size()));
    appendUint32 (block, (uint32_t) mask);
    appendUint32 (block, (uint32_t) (mask >> 32));
    block += std::string (2, '\0');
    // Cut to 10 bytes or filled up with zeros, so the slot ids start at offset 36 whatever the
    // name.
    auto nameField = patchName.substr (0, 10);
    nameField.resize (10, '\0');
    block += nameField;
    for (auto id : slotIds)
        appendUint32 (block, id);
    block += body;
    // Written last, when the size is known. It counts the whole block, tag and header included: 3
    // slots and no chunks give 36 + 12 = 48.
    putUint32 (block, 4, statedTotalLength.value_or ((uint32_t) block.size()));
    return juce::MemoryBlock (block.data(), block.size());
}
} // namespace strumwell::test
