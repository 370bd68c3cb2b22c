#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace strumwell::test
{
// One record of a patch block's effect table.
struct EdtbRecord
{
    bool on = false;
    uint32_t id = 0;
    std::array<uint32_t, 19> params {};
};

// Builds patch blocks ("PTCF") for tests: the header from the settings below, then the chunks in
// the order they were added. The slot count and the total length follow from the content unless
// overridden (to build hostile blocks).
class PatchBlockBuilder
{
public:
    // A typical first-generation block: three slots (a two-slot effect, then an empty slot), an
    // English and a Japanese comment, the effect table and "PRM2" words.
    static PatchBlockBuilder standard();

    PatchBlockBuilder& generation (uint32_t bits);
    PatchBlockBuilder& featureMask (uint64_t mask);
    PatchBlockBuilder& name (const std::string& bytes); // raw bytes, at most 10 are written
    PatchBlockBuilder& slots (std::vector<uint32_t> ids);
    PatchBlockBuilder& slotCount (uint32_t count);
    PatchBlockBuilder& totalLength (uint32_t length);

    PatchBlockBuilder& chunk (const std::string& tag, const std::string& data);
    PatchBlockBuilder& chunkWithLength (const std::string& tag, uint32_t statedLength, const std::string& data);
    // A text chunk: the bytes padded with zeros to a multiple of 4.
    PatchBlockBuilder& text (const std::string& tag, const std::string& bytes);
    PatchBlockBuilder& effectTable (const std::vector<EdtbRecord>& records);
    // "PRM2" or "PPRM" with the words packed by that chunk's widths.
    PatchBlockBuilder& patchWords (const std::string& tag, const std::vector<uint32_t>& words);
    PatchBlockBuilder& raw (const std::string& bytes); // appended as they are

    juce::MemoryBlock build() const;

    // The bytes of an effect-table record or of packed words, as the block holds them.
    static std::string packRecord (const EdtbRecord& record);
    static std::string packWords (const std::vector<int>& widths, const std::vector<uint32_t>& words);

private:
    uint32_t generationBits = 3;
    uint64_t mask = 0;
    std::string patchName;
    std::vector<uint32_t> slotIds;
    std::optional<uint32_t> statedSlotCount;
    std::optional<uint32_t> statedTotalLength;
    std::string body;
};
} // namespace strumwell::test
