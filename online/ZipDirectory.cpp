/*
 * Lists the entries of a zip archive from its central directory, without unpacking anything, and
 * computes running CRC-32 values. The read finds the end record near the end of the stream, takes
 * the entry count and directory offset from it, and walks the records one after another. No end
 * record gives nullopt, while a directory that breaks off gives the entries read so far.
 */
#include "online/ZipDirectory.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace
{
constexpr uint32_t endSignature = 0x06054b50;
constexpr uint32_t recordSignature = 0x02014b50;
constexpr int64_t searchSpan = 1048576; // as far back from the end as juce::ZipFile looks

// Builds the value byte by byte, lowest first, so neither alignment nor the host's byte order
// matters: 50 4B 05 06 gives 0x06054b50.
uint32_t u32 (const uint8_t* p)
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

uint16_t u16 (const uint8_t* p)
{
    return (uint16_t) (p[0] | (p[1] << 8));
}

// A short read counts as failure. The test for a negative position serves the caller that steps
// back four bytes from the offset.
bool readAt (juce::InputStream& in, int64_t position, void* buffer, int n)
{
    return position >= 0 && in.setPosition (position) && in.read (buffer, n) == n;
}
} // namespace

std::optional<std::vector<ZipDirectory::Entry>> ZipDirectory::read (const juce::File& archive)
{
    juce::FileInputStream in (archive);
    if (! in.openedOk())
        return std::nullopt;
    return read (in);
}

std::optional<std::vector<ZipDirectory::Entry>> ZipDirectory::read (juce::InputStream& in)
{
    const int64_t total = in.getTotalLength();
    // 22 bytes is the end record without its comment, the least an archive can hold.
    if (total < 22)
        return std::nullopt;

    // The end record: the last one within the search span.
    const int64_t tailStart = std::max<int64_t> (0, total - searchSpan);
    juce::MemoryBlock tail;
    if (! in.setPosition (tailStart) || in.readIntoMemoryBlock (tail, (ssize_t) (total - tailStart)) != (size_t) (total - tailStart))
        return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*> (tail.getData());
    int64_t end = -1;
    // Starts at the last place where a whole end record fits, so the reads at +10 and +16 below
    // stay inside the tail. Going backwards finds the last record first.
    for (int64_t i = (int64_t) tail.getSize() - 22; i >= 0; --i)
        if (u32 (bytes + i) == endSignature)
        {
            end = i;
            break;
        }
    if (end < 0)
        return std::nullopt;

    const int count = u16 (bytes + end + 10);
    int64_t offset = (int64_t) u32 (bytes + end + 16);
    uint8_t signature[4];
    // Some archives point just past the first record's signature; juce::ZipFile accepts that too.
    if (! readAt (in, offset, signature, 4) || u32 (signature) != recordSignature)
        if (readAt (in, offset - 4, signature, 4) && u32 (signature) == recordSignature)
            offset -= 4;

    std::vector<Entry> entries;
    int64_t position = offset;
    for (int i = 0; i < count; ++i)
    {
        uint8_t record[46];
        if (! readAt (in, position, record, 46))
            break; // cut off: the entries before it stand, as for juce::ZipFile
        const int nameLength = u16 (record + 28);
        Entry entry;
        entry.crc = u32 (record + 16);
        entry.compressedSize = u32 (record + 20);
        entry.uncompressedSize = u32 (record + 24);
        entry.name.resize ((size_t) nameLength);
        if (nameLength > 0 && ! readAt (in, position + 46, entry.name.data(), nameLength))
            break;
        // Added only once the name is read too, so a cut-off name leaves no half-filled entry.
        entries.push_back (std::move (entry));
        // The next record follows the name, the extra field and the comment: a 9-byte name with
        // neither of the others moves on by 55.
        position += 46 + nameLength + u16 (record + 30) + u16 (record + 32);
    }
    return entries;
}

// Start with 0 and pass each result back in for the next block; an empty block returns crc
// unchanged.
uint32_t ZipDirectory::updateCrc (uint32_t crc, const void* bytes, size_t n)
{
    uLong value = crc;
    const auto* p = static_cast<const Bytef*> (bytes);
    while (n > 0)
    {
        // zlib takes the count as uInt, so a block larger than that is fed in pieces.
        const auto chunk = (uInt) std::min<size_t> (n, std::numeric_limits<uInt>::max());
        value = ::crc32 (value, p, chunk);
        p += chunk;
        n -= chunk;
    }
    return (uint32_t) value;
}
