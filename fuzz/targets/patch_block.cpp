// Patch blocks come from the device's patch replies, patch files, clips and backups. Each input
// is read as English and as Japanese text, into a new record and into one that already holds
// another patch; then its name and comment are written back into the raw block, which is read
// again.
#include "FuzzTarget.h"
#include "protocol/patch/DevicePatch.h"
#include "protocol/support/LanguageFlag.h"
#include "protocol/patch/PatchBlock.h"

#include <string>

namespace
{
DevicePatch earlierPatch()
{
    DevicePatch patch;
    patch.number = 7;
    patch.slotCount = 2;
    patch.name = "Earlier";
    patch.comment = "kept";
    patch.slotEffectIds = { 0x01000020, 1 };
    patch.unitParams.resize (1);
    patch.unitParams[0].params.assign (19, 3);
    patch.patchWords.fill (9);
    patch.rawBlock = std::make_shared<juce::MemoryBlock> (64, true);
    return patch;
}

bool sameRecord (const DevicePatch& a, const DevicePatch& b)
{
    if (a.unitParams.size() != b.unitParams.size())
        return false;
    for (size_t i = 0; i < a.unitParams.size(); ++i)
        if (a.unitParams[i].params != b.unitParams[i].params || a.unitParams[i].effectId != b.unitParams[i].effectId)
            return false;
    return a.number == b.number && a.slotCount == b.slotCount && a.name == b.name && a.comment == b.comment
           && a.slotEffectIds == b.slotEffectIds && a.patchWords == b.patchWords && a.rawBlock == b.rawBlock;
}

void checkParsed (const DevicePatch& patch, size_t inputSize)
{
    fuzzCheck (patch.slotEffectIds.size() == patch.slotCount, "one slot id per slot");
    fuzzCheck (patch.unitParams.size() <= patch.slotCount, "no more units than slots");
    for (const auto& unit : patch.unitParams)
        fuzzCheck (unit.params.size() == 19, "19 parameters per unit");
    fuzzCheck (patch.name.size() <= (size_t) PatchBlock::nameLength, "name fits its field");
    fuzzCheck (patch.rawBlock != nullptr && patch.rawBlock->getSize() <= inputSize, "raw block holds only bytes received");

    // The slot and unit queries over every index a caller may pass, and one past.
    volatile int sink = 0;
    for (unsigned i = 0; i <= patch.slotCount && i < 64; ++i)
        sink = sink + patch.getSlotSpan (i) + patch.isContinuationSlot (i) + patch.isSlotEmpty (i)
               + patch.isUnitMarked (i) + patch.isThirdParamFlagged (i, 2);
    sink = sink + patch.findFirstMarkedUnit();
}

void readAs (bool english, const juce::MemoryBlock& block)
{
    LanguageFlag::setEnglish (english);

    // Into a record that holds another patch: a block without an effect table keeps its units.
    const auto before = earlierPatch();
    auto reused = before;
    if (! parsePatch (block, reused))
        fuzzCheck (sameRecord (reused, before), "a rejected block leaves the record as it was");

    DevicePatch patch;
    if (! parsePatch (block, patch))
        return;
    checkParsed (patch, block.getSize());

    // Edit name and comment in the raw block, as the editor does before writing it back.
    auto edited = patch;
    edited.rawBlock = std::make_shared<juce::MemoryBlock> (*patch.rawBlock);
    edited.name = patch.name + "+";
    edited.comment = patch.comment + " edited";
    edited.writeNameAndComment();
    DevicePatch again;
    if (parsePatch (*edited.rawBlock, again))
        checkParsed (again, edited.rawBlock->getSize());

    std::string text ("x");
    juce::MemoryBlock copy (block);
    replaceChunkText (copy, PatchBlock::effectTableTag, text);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock block (data, size);
    readAs (true, block);
    readAs (false, block);
    return 0;
}
