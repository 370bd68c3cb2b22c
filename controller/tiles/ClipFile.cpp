/*
 * Converts a clip between its file bytes and ClipData. Both directions build the result in a local
 * object and move it to the output at the end, so a refusal leaves the caller's object alone.
 * Reading checks each size against the data before touching the bytes it covers.
 */
#include "controller/tiles/ClipFile.h"

#include "protocol/patch/ChunkHelpers.h"

namespace
{
// Generation bits, mask and name take 4 + 8 + 10 = 22 bytes; the count byte and four zero bytes
// then put the length at 27.
constexpr size_t countOffset = 22;
constexpr size_t lengthOffset = 27;

void appendUint32 (juce::MemoryBlock& block, uint32_t value)
{
    uint8_t bytes[4];
    writeUint32 (value, bytes);
    block.append (bytes, sizeof (bytes));
}
} // namespace

bool ClipFile::parse (const uint8_t* data, size_t size, ClipData& out)
{
    if (data == nullptr || size < headerSize)
        return false;

    const size_t blockCount = data[countOffset];
    const uint64_t total = readUint32 (data + lengthOffset);
    // Done in 64 bits, so a length near 4 GiB cannot wrap past the check. For two blocks of 100
    // bytes total is 200, the id count sits at 231, the ids start at 232 and 240 bytes are needed.
    const uint64_t idCountOffset = headerSize + total;
    if (idCountOffset + 1 > size)
        return false;
    const size_t idCount = data[idCountOffset];
    if (idCountOffset + 1 + 4 * (uint64_t) idCount > size)
        return false;
    // Every block goes with one id; an insertion that trusted mismatched counts would corrupt
    // the patch it changes.
    if (blockCount != idCount)
        return false;
    // Zero blocks must come with zero length; testing that case apart also avoids dividing by
    // zero.
    if (blockCount == 0 ? total != 0 : total % blockCount != 0)
        return false;

    ClipData parsed;
    parsed.generationBits = readUint32 (data);
    parsed.featureMask = readUint64 (data + 4);
    parsed.name = stringFromField (reinterpret_cast<const char*> (data + 12), (int) nameLength);
    const size_t blockSize = blockCount == 0 ? 0 : (size_t) (total / blockCount);
    for (size_t i = 0; i < blockCount; ++i)
        parsed.unitBlocks.emplace_back (data + headerSize + i * blockSize, blockSize);
    for (size_t k = 0; k < idCount; ++k)
        parsed.effectIds.push_back (readUint32 (data + idCountOffset + 1 + 4 * k));

    out = std::move (parsed);
    return true;
}

bool ClipFile::serialize (const ClipData& clip, juce::MemoryBlock& out)
{
    // Both counts are stored in a single byte.
    if (clip.unitBlocks.size() > 255 || clip.effectIds.size() > 255)
        return false;
    uint64_t total = 0;
    for (const auto& block : clip.unitBlocks)
    {
        if (block.getSize() != clip.unitBlocks.front().getSize())
            return false;
        total += block.getSize();
    }
    if (total > 0xFFFFFFFFu)
        return false;

    juce::MemoryBlock bytes;
    appendUint32 (bytes, clip.generationBits);
    // Low half first, matching the 64-bit read at offset 4.
    appendUint32 (bytes, (uint32_t) clip.featureMask);
    appendUint32 (bytes, (uint32_t) (clip.featureMask >> 32));
    char name[nameLength];
    writeField (clip.name, name, (int) nameLength);
    bytes.append (name, sizeof (name));
    const uint8_t blockCount = (uint8_t) clip.unitBlocks.size();
    bytes.append (&blockCount, 1);
    appendUint32 (bytes, 0);
    appendUint32 (bytes, (uint32_t) total);
    for (const auto& block : clip.unitBlocks)
        bytes.append (block.getData(), block.getSize());
    const uint8_t idCount = (uint8_t) clip.effectIds.size();
    bytes.append (&idCount, 1);
    for (auto id : clip.effectIds)
        appendUint32 (bytes, id);

    out = std::move (bytes);
    return true;
}
