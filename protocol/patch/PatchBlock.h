#pragma once

#include "protocol/patch/ChunkHelpers.h"
#include "protocol/patch/DevicePatch.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The patch block ("PTCF"): a fixed header (tag, total length, generation bits, slot count,
// feature mask, name, one effect id per slot) followed by chunks found by their tags.
namespace PatchBlock
{
constexpr size_t totalLengthOffset = 4;
constexpr size_t generationOffset = 8;
constexpr size_t slotCountOffset = 12;
constexpr size_t featureMaskOffset = 16;
constexpr size_t nameOffset = 26;
constexpr int nameLength = 10;
constexpr size_t slotIdsOffset = 36;
constexpr size_t minimumSize = 44;
constexpr size_t edtbRecordSize = 24;

constexpr uint32_t headerTag = chunkTag ("PTCF");
constexpr uint32_t englishTextTag = chunkTag ("TXE1");
constexpr uint32_t japaneseTextTag = chunkTag ("TXJ1");
constexpr uint32_t effectTableTag = chunkTag ("EDTB");
constexpr uint32_t prm2Tag = chunkTag ("PRM2");
constexpr uint32_t pprmTag = chunkTag ("PPRM");

// Where the chunks start: after the slot ids (never before offset 40). 0 when the block is too
// short to hold its own header.
size_t chunkAreaStart (const uint8_t* data, size_t size);
} // namespace PatchBlock

// Decodes a block into the patch. False (with the reason in the debug log) when the block is not
// a readable patch block: then the patch is left exactly as it was.
bool parsePatch (const juce::MemoryBlock& block, DevicePatch& patch);

// Reads a ".vptc" file (one bare patch block) into the patch. False when the file is not a
// regular file of at most 1 MiB, is empty, holds no readable block, or its block's stated total
// length differs from the file's size or falls short of a chunk it holds (a cut or padded file).
bool loadPatchFile (const juce::File& file, DevicePatch& patch);

// Fills patch.unitParams from the effect table (slotCount records of 24 bytes); bytes past size
// read as zero. Unit entries beyond those the table produces are removed. Always true.
bool parseEffectTable (const uint8_t* data, size_t size, DevicePatch& patch);

// Replaces the data of the first chunk with the tag after the block's header by the text, padded
// with zeros to a multiple of 4 (the text is extended), and updates the chunk's length field and
// the total length at offset 4. False when the block holds no such chunk.
bool replaceChunkText (juce::MemoryBlock& block, uint32_t tag, std::string& text);

// Where parsePatch finds the first chunk with the tag after the header (text that merely looks
// like a tag inside the comment is never taken): its data offset and its length, cut to the
// block. False when the block holds no such chunk.
bool locatePatchChunk (const juce::MemoryBlock& block, uint32_t tag, size_t& dataOffset, size_t& length);
