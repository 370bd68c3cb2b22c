// ".vpcd" clip files come from the Clipboard folder and from files dropped onto it, and what
// they hold is spliced into the editing patch.
#include "FuzzTarget.h"
#include "controller/tiles/ClipFile.h"
#include "controller/tiles/ClipSplice.h"
#include "protocol/patch/BitFields.h"
#include "protocol/patch/PatchBlock.h"
#include "protocol/support/Constants.h"

#include <string>

namespace
{
// Low byte first: 0x01020304 becomes 04 03 02 01.
void put32 (std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += (char) (uint8_t) (value >> (8 * i));
}

// A tag of exactly four characters, the data length, then the data; the length leaves out the 8
// header bytes.
std::string chunk (const char* tag, const std::string& data)
{
    std::string out (tag, 4);
    put32 (out, (uint32_t) data.size());
    return out + data;
}

// A three-slot patch of the later generation to splice clips into.
const DevicePatch& hostPatch()
{
    // Built once on the first call and then shared, so every input meets the same patch; splice
    // takes it as const.
    static const DevicePatch patch = [] {
        std::string body = chunk ("TXE1", std::string ("host", 4)) + chunk ("TXJ1", std::string ("host", 4));
        // Three slots of 24 bytes each; only clips whose records are also 24 bytes long can pass
        // the splice's check.
        body += chunk ("EDTB", std::string (3 * 24, '\x01'));
        std::string words (32, '\0');
        uint32_t values[26] { 0b101, 0b011 };
        packBitFields (reinterpret_cast<uint8_t*> (words.data()), values, 26, prm2FieldWidths);
        body += chunk ("PRM2", words);

        std::string block = "PTCF";
        put32 (block, 0);
        put32 (block, 3);
        put32 (block, 3);
        block += std::string (10, '\0');
        block += "Host";
        block += std::string (6, '\0');
        for (uint32_t id : { 0x01000001u, 0x01000002u, 0u })
            put32 (block, id);
        block += body;
        // The length at offset 4 was first written as 0 and can be filled in only now that the
        // block is complete.
        const auto length = (uint32_t) block.size();
        for (int i = 0; i < 4; ++i)
            block[(size_t) (4 + i)] = (char) (uint8_t) (length >> (8 * i));

        DevicePatch parsed;
        parsePatch (juce::MemoryBlock (block.data(), block.size()), parsed);
        return parsed;
    }();
    return patch;
}
} // namespace

// Parses the input as a clip, checks the rules a parsed clip must keep, writes it and reads it
// back, then splices it into the host patch. A refused input ends early, after a check that the
// clip was left alone.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ClipData clip;
    clip.name = "untouched";
    if (! ClipFile::parse (data, size, clip))
    {
        fuzzCheck (clip.name == "untouched" && clip.unitBlocks.empty(), "a refused file changes nothing");
        return 0;
    }
    fuzzCheck (clip.unitBlocks.size() == clip.effectIds.size(), "one record per id");
    fuzzCheck (clip.name.size() <= ClipFile::nameLength, "a name of at most 10 characters");
    for (const auto& block : clip.unitBlocks)
        fuzzCheck (block.getSize() == clip.unitBlocks.front().getSize(), "records of one size");

    juce::MemoryBlock written;
    fuzzCheck (ClipFile::serialize (clip, written), "a clip read can be written");
    ClipData again;
    fuzzCheck (ClipFile::parse (static_cast<const uint8_t*> (written.getData()), written.getSize(), again),
               "a clip written reads back");
    fuzzCheck (again.effectIds == clip.effectIds && again.unitBlocks.size() == clip.unitBlocks.size()
                   && again.generationBits == clip.generationBits && again.featureMask == clip.featureMask,
               "the same clip");

    const auto& patch = hostPatch();
    juce::MemoryBlock spliced;
    std::string reason;
    // Lies between 0 and 4: with three slots in the host patch, 3 inserts at the end and 4 is past
    // it, which splice refuses.
    const unsigned slot = size > 0 ? data[0] % 5u : 0u;
    if (ClipSplice::splice (patch, clip, slot, spliced, reason))
    {
        DevicePatch result;
        fuzzCheck (parsePatch (spliced, result), "a spliced patch parses");
        // Holds for two-slot units as well, since a clip carries one id per slot and not one per
        // unit.
        fuzzCheck (result.slotCount == patch.slotCount + clip.effectIds.size(), "the slots grew by the clip's");
    }
    return 0;
}
