/*
 * Fills a VdlEffect from a module held in memory. The parse first proves that the block holds the
 * fixed header, then reads the parameter JSON, the header fields, the picture, the description and
 * the information chunk. Each failure throws through fail, so the order of the steps decides which
 * fields are already set when a module is refused. The chunk searches after the picture depend on
 * its length having been checked against the block.
 */
#include "online/VdlFileReader.h"

#include "protocol/patch/BitFields.h"
#include "protocol/patch/ChunkHelpers.h"
#include "protocol/support/DebugLog.h"
#include "protocol/patch/ShiftJis.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace
{
[[noreturn]] void fail (const std::string& text)
{
    throw std::runtime_error (text);
}

std::string fieldText (const uint8_t* data, size_t offset, int length)
{
    return stringFromField (reinterpret_cast<const char*> (data + offset), length);
}

// Entries are appended in file order and nothing is cleared first. Text that is not valid JSON
// parses to an empty value, so it ends at the null test like a missing "Parameters" array.
void readParameters (const juce::String& json, VdlEffect& effect)
{
    const auto root = juce::JSON::parse (json);
    const auto* list = root.getProperty ("Parameters", {}).getArray();
    if (list == nullptr)
        return; // no descriptions is not an error
    for (const auto& item : *list)
    {
        VdlParamInfo info;
        info.name = item.getProperty ("name", {}).toString().toStdString();
        info.explanation = item.getProperty ("explanation", {}).toString().toStdString();
        info.blackback = (bool) item.getProperty ("blackback", false);
        info.pedal = (bool) item.getProperty ("pedal", false);
        effect.params.push_back (std::move (info));
    }
}
} // namespace

void VdlFileReader::parse (const juce::MemoryBlock& block, VdlEffect& effect, bool english)
{
    const auto size = block.getSize();
    const auto* data = static_cast<const uint8_t*> (block.getData());
    const auto invalid = "Invalid VDL file: " + effect.localPath + " (" + effect.fileName + ")";

    uint32_t length = 0;
    if (findChunk (block, 0, chunkTag ("VDLF"), length) == nullptr)
        fail (invalid);
    // The header lies at fixed offsets from the start; a block too short for it is no module.
    // (Chunk searches take int offsets.)
    if (size < pictureOffset || size > (size_t) std::numeric_limits<int>::max())
        fail (invalid);

    const auto paramTag = english ? chunkTag ("PRME") : chunkTag ("PRMJ");
    const auto textTag = english ? chunkTag ("TXE1") : chunkTag ("TXJ1");

    const auto json = extractBracedText (block, paramTag);
    if (json.isEmpty())
        fail ("PRMx chunk not found in " + effect.localPath + " (" + effect.fileName + ")");
    readParameters (json, effect);

    // The fixed offsets from here to the picture length at 132 to 135 lie below pictureOffset, so
    // the size test above covers them all.
    effect.capabilities.generationBits = readUint32 (data + 12);
    effect.capabilities.featureMask = readUint64 (data + 16);
    std::memcpy (effect.capabilities.versions.data(), data + 24, effect.capabilities.versions.size());
    effect.capabilities.level = data[88];

    effect.id = readUint32 (data + 96);
    // A listedId of 0 means there is no id to compare with; otherwise the file must carry the id
    // it was listed under.
    if (effect.listedId != 0 && effect.listedId != effect.id)
        fail ("Invalid VDL effect ID of " + effect.fileName);

    // A name that the record already has is kept; the header's name only fills a gap.
    if (effect.name.empty())
        effect.name = fieldText (data, 100, 11);
    effect.versionText = fieldText (data, 111, 11);
    effect.colour = { data[122], data[123], data[124] };

    // Held in 64 bits so that the sum below can't wrap: in 32 bits a length of 0xFFFFFFFF plus 136
    // would give 135 and pass the test.
    const uint64_t pictureLength = readUint32 (data + 132);
    if (pictureOffset + pictureLength > size)
        fail (invalid);
    if (pictureLength > 0)
    {
        // The picture is copied into memory of its own, so it stays valid after the block is gone.
        std::shared_ptr<uint8_t[]> picture (new uint8_t[(size_t) pictureLength]);
        std::memcpy (picture.get(), data + pictureOffset, (size_t) pictureLength);
        effect.icon.bmpData = std::move (picture);
    }
    else
    {
        // Drops a picture left in the record from before, to agree with the size of 0 stored
        // below.
        effect.icon.bmpData.reset();
    }
    effect.icon.bmpSize = pictureLength;

    uint32_t textLength = 0;
    // Starting behind the picture keeps its pixel bytes from being taken for the tag. The cast is
    // in range because the sum is at most size, which was checked against the int maximum.
    const auto* text = findChunk (block, (int) (pictureOffset + pictureLength), textTag, textLength);
    if (text == nullptr)
        fail ("TEXT chunk not found in " + effect.localPath);
    effect.description = convertShiftJis (fieldText (text, 0, (int) textLength), true);

    // The information chunk follows the text chunk; its search starts 136 + the text's length
    // in, which is always before it.
    uint32_t infoLength = 0;
    // The clamp to size keeps the start within the block and within int, whatever length the text
    // chunk gives.
    const auto* info = findChunk (block, (int) std::min<uint64_t> (pictureOffset + textLength, size), chunkTag ("INFO"), infoLength);
    if (info == nullptr)
        fail ("INFO chunk not found in " + effect.localPath);
    // The last field read is four bytes at offset 16, so 20 bytes are needed.
    if (infoLength < 20)
        fail ("INFO chunk too short in " + effect.localPath);
    effect.infoFlags = readUint32 (info);
    const auto loadBits = readUint32 (info + 16);
    // The four bytes are the bit pattern of a float; copying them avoids a numeric conversion of
    // the integer.
    std::memcpy (&effect.dspLoad, &loadBits, sizeof (float));

    debugLog ("Parsed %s (filename: %s) (%s) - id: %X (cat: %X) (v%lld, gen: %d)\n", effect.getDisplayName (true).c_str(),
              effect.getFileBaseName ({}).c_str(), effect.versionText.c_str(), effect.id, effect.id >> 24,
              (long long) effect.version, highestSetBit (effect.capabilities.generationBits));
}
