/*
 * Decodes a patch block into a DevicePatch, reads one from a file and swaps a chunk's data in
 * place. chunkAreaStart() first checks that the header and slot ids fit and says where chunks may
 * begin; ChunkLocator then finds them and cuts their lengths to the block. parsePatch() commits
 * only at its end, when nothing can be rejected any more. loadPatchFile() is stricter about
 * lengths and then hands over to parsePatch(), while replaceChunkText() keeps the stored lengths
 * in step with its edit.
 */
#include "protocol/patch/PatchBlock.h"

#include "protocol/patch/BitFields.h"
#include "protocol/support/BoundedFileReader.h"
#include "protocol/support/Constants.h"
#include "protocol/support/DebugLog.h"
#include "protocol/support/LanguageFlag.h"
#include "protocol/patch/ShiftJis.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace
{
struct Chunk
{
    size_t tagPosition = 0;
    size_t dataOffset = 0;
    size_t length = 0; // never past the end of the block
};

bool isTagByte (uint8_t b)
{
    return b >= 0x20 && b < 0x7F;
}

// Walks tag and length from chunk to chunk. True when the walk accounts for the whole block
// (what is left after the last chunk is zero padding).
bool walkChunks (const uint8_t* data, size_t size, size_t start, std::vector<Chunk>& chunks)
{
    size_t position = start;
    while (position + 8 <= size)
    {
        const auto* tag = data + position;
        // A zero tag is where padding may begin; the loop at the end checks that nothing else
        // follows.
        if (tag[0] == 0 && tag[1] == 0 && tag[2] == 0 && tag[3] == 0)
            break;
        if (! (isTagByte (tag[0]) && isTagByte (tag[1]) && isTagByte (tag[2]) && isTagByte (tag[3])))
            return false;
        // Held in 64 bits so that a length near 2^32 cannot wrap the sum below and pass the test.
        const uint64_t length = readUint32 (data + position + 4);
        if (position + 8 + length > size)
            return false;
        chunks.push_back ({ position, position + 8, (size_t) length });
        position += 8 + (size_t) length;
    }
    for (; position < size; ++position)
        if (data[position] != 0)
            return false;
    return true;
}

// Finds the chunks of a patch block. A block whose chunks follow each other is read by walking
// them, so text that merely looks like a tag (a comment saying "EDTB") is never taken for a
// chunk. Any other block is searched by tag, as the format allows, skipping the comment's data.
class ChunkLocator
{
public:
    ChunkLocator (const uint8_t* d, size_t s, size_t start) : data (d), size (s)
    {
        // A failed walk may leave chunks behind, but find() looks at them only when walked is
        // true.
        walked = start > 0 && walkChunks (data, size, start, chunks);
    }

    // In a walked block the first chunk with the tag wins, and from and skip play no part.
    // Otherwise each byte position is tried, since a chunk may start anywhere, except those inside
    // the skipped data.
    std::optional<Chunk> find (uint32_t tag, size_t from, const std::optional<Chunk>& skip) const
    {
        if (walked)
        {
            for (const auto& chunk : chunks)
                if (readUint32 (data + chunk.tagPosition) == tag)
                    return chunk;
            return std::nullopt;
        }

        for (size_t position = from; position + 8 <= size; ++position)
        {
            if (skip && position >= skip->dataOffset && position < skip->dataOffset + skip->length)
                continue;
            if (tagAt (data, size, position, tag))
            {
                const auto dataOffset = position + 8;
                // The loop condition keeps dataOffset at or below size, so the subtraction cannot
                // wrap; a stated 100 with 60 bytes left becomes 60.
                const auto length = std::min<uint64_t> (readUint32 (data + position + 4), size - dataOffset);
                return Chunk { position, dataOffset, (size_t) length };
            }
        }
        return std::nullopt;
    }

private:
    const uint8_t* data;
    size_t size;
    std::vector<Chunk> chunks;
    bool walked = false;
};

bool reject (const char* reason)
{
    debugLog ("ERROR parsing patch block: %s\n", reason);
    return false;
}
} // namespace

size_t PatchBlock::chunkAreaStart (const uint8_t* data, size_t size)
{
    if (data == nullptr || size < slotCountOffset + 4)
        return 0;
    // Three slots end at 36 + 12 = 48, while zero slots end at 36 and are raised to 40. The 64-bit
    // product cannot wrap for a huge count, which then fails the size test.
    const uint64_t headerEnd = slotIdsOffset + 4 * (uint64_t) readUint32 (data + slotCountOffset);
    if (headerEnd > size)
        return 0;
    return std::max<size_t> (40, (size_t) headerEnd);
}

bool parseEffectTable (const uint8_t* data, size_t size, DevicePatch& patch)
{
    auto& units = patch.unitParams;
    const auto& widths = edtbFieldWidths;
    size_t written = 0;

    for (uint64_t record = 0; record < patch.slotCount; ++record)
    {
        std::vector<uint32_t> fields;
        fields.reserve (widths.size());
        // Counted in bits: record 2 starts at 2 × 24 × 8 = 384, whatever the field widths add up
        // to.
        uint64_t position = record * PatchBlock::edtbRecordSize * 8;
        for (int width : widths)
        {
            fields.push_back (readBitField (data, size, position, width));
            position += (uint64_t) width;
        }

        const uint32_t id = fields[1];
        // An id of 1 continues the unit before it and makes none of its own. Ids X, 1, 0 give two
        // units, the first with spansNextSlot set; a 1 with no unit before it is dropped.
        if (id == 1)
        {
            if (written > 0)
                units[written - 1].spansNextSlot = true;
            continue;
        }

        // Existing entries are reused, so members not assigned below keep their values. At most
        // one is missing, as written grows by one at a time.
        if (units.size() < written + 1)
            units.emplace_back();
        auto& unit = units[written];
        unit.effectId = (int32_t) id;
        unit.active = fields[0] == 1 && id != 0 && (id >> 24) != 0x1E;
        unit.spansNextSlot = false;
        unit.params.assign (fields.begin() + 2, fields.end());
        ++written;
    }

    // Entries of an earlier, longer patch would otherwise pose as units of this one.
    units.resize (written);
    return true;
}

bool parsePatch (const juce::MemoryBlock& block, DevicePatch& patch)
{
    using namespace PatchBlock;
    const auto* data = static_cast<const uint8_t*> (block.getData());
    const size_t size = block.getSize();

    if (data == nullptr || size < 4)
        return reject ("no data");
    if (! tagAt (data, size, 0, headerTag))
        return reject ("no PTCF header");
    if (size < minimumSize)
        return reject ("shorter than its header");

    const uint32_t slotCount = readUint32 (data + slotCountOffset);
    // Must precede the resize below: it limits slotCount to ids that fit in the block, so a wild
    // count cannot demand huge memory.
    const size_t start = chunkAreaStart (data, size);
    if (start == 0)
        return reject ("the slot ids reach past the end of the block");

    // Decoded into a copy: a rejected block leaves the record as it was.
    DevicePatch parsed = patch;
    parsed.slotCount = slotCount;
    parsed.name = stringFromField (reinterpret_cast<const char*> (data + nameOffset), nameLength);
    parsed.capabilities.generationBits = readUint32 (data + generationOffset);
    parsed.capabilities.level = data[slotCountOffset];
    parsed.capabilities.featureMask = readUint64 (data + featureMaskOffset);
    parsed.slotEffectIds.resize (slotCount);
    for (uint32_t i = 0; i < slotCount; ++i)
        parsed.slotEffectIds[i] = readUint32 (data + slotIdsOffset + 4 * (size_t) i);

    const bool english = LanguageFlag::isEnglish();
    const ChunkLocator chunks (data, size, start);
    const auto text = chunks.find (english ? englishTextTag : japaneseTextTag, start, std::nullopt);
    // The comment in the application's language is the one chunk a block must have; the effect
    // table and the words may be missing.
    if (! text)
        return reject (english ? "no TXE1 chunk" : "no TXJ1 chunk");

    const auto* commentBytes = reinterpret_cast<const char*> (data + text->dataOffset);
    parsed.comment = stringFromField (commentBytes, (int) std::min<size_t> (text->length, 0x7FFFFFFF));
    if (! english)
        parsed.comment = convertShiftJis (parsed.comment, true);

    size_t lastLength = text->length;
    if (const auto table = chunks.find (effectTableTag, start, text))
    {
        // Gets the rest of the block instead of the chunk's length, because slotCount decides how
        // many records are read.
        parseEffectTable (data + table->dataOffset, size - table->dataOffset, parsed);
        lastLength = table->length;
    }

    const int generation = highestSetBit (parsed.capabilities.generationBits);
    // Generation 1 keeps its words in PRM2, lower ones in PPRM. Above 1, or without the chunk,
    // patchWords keep the values the record had before.
    if (generation <= 1)
    {
        const auto& widths = generation == 1 ? prm2FieldWidths : pprmFieldWidths;
        // Matters only when the block is searched by tag. Chunks start at 40 or later, so the last
        // one found ends beyond 40 plus its length, and the search can begin there without passing
        // that end.
        const auto from = std::max<size_t> (start, 40 + lastLength);
        if (const auto words = chunks.find (generation == 1 ? prm2Tag : pprmTag, from, text))
        {
            const auto values = readBitFields (data + words->dataOffset, size - words->dataOffset, widths);
            for (size_t i = 0; i < values.size() && i < parsed.patchWords.size(); ++i)
                parsed.patchWords[i] = values[i];
        }
    }

    // A stated length above the data is cut to the data: the raw block holds only bytes received.
    const auto totalLength = std::min<size_t> (readUint32 (data + totalLengthOffset), size);
    parsed.rawBlock = std::make_shared<juce::MemoryBlock> (data, totalLength);

    patch = std::move (parsed);
    return true;
}

bool loadPatchFile (const juce::File& file, DevicePatch& patch)
{
    using namespace PatchBlock;
    juce::MemoryBlock block;
    const auto read = BoundedFileReader::read (file, BoundedFileReader::patchFileLimit, block);
    if (read.failed())
    {
        debugLog ("%s\n", read.getErrorMessage().toRawUTF8());
        return false;
    }
    if (block.isEmpty())
        return false;

    // A file is one whole block: a cut or padded file is no patch, though a device reply of the
    // same bytes would be read.
    const auto* data = static_cast<const uint8_t*> (block.getData());
    const size_t size = block.getSize();
    if (size >= totalLengthOffset + 4 && readUint32 (data + totalLengthOffset) != size)
        return reject ("the file's size differs from the block's stated length");
    for (const auto tag : { englishTextTag, japaneseTextTag, effectTableTag, prm2Tag, pprmTag })
    {
        size_t dataOffset = 0, length = 0;
        // The located length is already cut to the block, so the stated one is read again from the
        // 4 bytes before the data. Data at 200 with a stated 100 in a 260-byte file needs 300 and
        // is refused, where parsePatch() alone would make do with the 60 bytes there.
        if (locatePatchChunk (block, tag, dataOffset, length) && dataOffset + (uint64_t) readUint32 (data + dataOffset - 4) > size)
            return reject ("a chunk reaches past the block's stated length");
    }
    return parsePatch (block, patch);
}

bool replaceChunkText (juce::MemoryBlock& block, uint32_t tag, std::string& text)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    const size_t size = block.getSize();
    if (data == nullptr || size < 4)
        return false;

    // After the header and its slot ids: a name that reads like a tag is not a chunk.
    const size_t start = PatchBlock::chunkAreaStart (data, size);
    if (start == 0)
        return false;
    const auto chunk = ChunkLocator (data, size, start).find (tag, start, std::nullopt);
    if (! chunk)
        return false;

    // Rounds up: 5 characters become 8, and 8 stay 8.
    text.resize ((text.size() + 3) / 4 * 4, '\0');
    block.removeSection (chunk->dataOffset, chunk->length);
    block.insert (text.data(), text.size(), chunk->dataOffset);

    // Fetched again, as removing and inserting can move the block's memory and leave data
    // dangling. The tag position still holds, because the edit lies behind it.
    auto* bytes = static_cast<uint8_t*> (block.getData());
    writeUint32 ((uint32_t) text.size(), bytes + chunk->tagPosition + 4);
    // loadPatchFile() refuses a block whose stated length differs from its size.
    writeUint32 ((uint32_t) block.getSize(), bytes + PatchBlock::totalLengthOffset);
    return true;
}

bool locatePatchChunk (const juce::MemoryBlock& block, uint32_t tag, size_t& dataOffset, size_t& length)
{
    using namespace PatchBlock;
    const auto* data = static_cast<const uint8_t*> (block.getData());
    const size_t size = block.getSize();
    const size_t start = chunkAreaStart (data, size);
    if (start == 0)
        return false;
    const ChunkLocator chunks (data, size, start);
    const auto textTag = LanguageFlag::isEnglish() ? englishTextTag : japaneseTextTag;
    // The text chunk is located first so that a tag search can skip its data, as in parsePatch().
    const auto text = tag == textTag ? std::nullopt : chunks.find (textTag, start, std::nullopt);
    const auto chunk = chunks.find (tag, start, text);
    if (! chunk)
        return false;
    dataOffset = chunk->dataOffset;
    length = chunk->length;
    return true;
}
