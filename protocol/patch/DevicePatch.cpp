/*
 * Copies the decoded name and comment into the raw block; copies of the patch share that block, so
 * their raw data changes too, but not their decoded fields.
 */
#include "protocol/patch/DevicePatch.h"

#include "protocol/patch/ChunkHelpers.h"
#include "protocol/support/LanguageFlag.h"
#include "protocol/patch/PatchBlock.h"
#include "protocol/patch/ShiftJis.h"

void DevicePatch::writeNameAndComment()
{
    if (rawBlock == nullptr || rawBlock->getSize() < PatchBlock::slotIdsOffset)
        return;

    writeField (name, static_cast<uint8_t*> (rawBlock->getData()) + PatchBlock::nameOffset, PatchBlock::nameLength);

    // Read once, because the text conversion and the chunk tag must agree on the language.
    const bool english = LanguageFlag::isEnglish();
    auto text = english ? comment : convertShiftJis (comment, false);
    replaceChunkText (*rawBlock, english ? PatchBlock::englishTextTag : PatchBlock::japaneseTextTag, text);
}
