/*
 * Moves clips between the editing patch and files on disk. Export copies a run of units out of the
 * patch block under dataLock and writes the finished clip after letting go of it. Reading parses a
 * file and appends its records to a clip the caller may already have filled. Failures come back as
 * an empty File or as false.
 */
#include "controller/core/SW.h"
#include "controller/tiles/ClipFile.h"

#include "online/ServerModel.h"
#include "protocol/patch/PatchBlock.h"

namespace
{
constexpr uint32_t invalidId = 0xFFFFFFFF;
constexpr uint32_t continuationId = 1;
} // namespace

juce::File SW::writeClipFile (const juce::File& target, const ClipData& clip)
{
    juce::MemoryBlock bytes;
    if (! ClipFile::serialize (clip, bytes))
        return {};
    if (target == juce::File() || ! target.getParentDirectory().isDirectory())
        return {};
    // Written beside the target and renamed over it: a failed write keeps the old clip.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream stream (temporary.getFile());
        if (stream.failedToOpen() || ! stream.write (bytes.getData(), bytes.getSize()))
            return {};
        // Buffered bytes can still fail to reach the disk here, so the status is read after the
        // flush and before the old clip is replaced.
        stream.flush();
        if (stream.getStatus().failed())
            return {};
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return {};
    return target;
}

// Takes units from first up to but not including last, so first 1 and last 3 export units 1 and 2.
juce::File SW::exportClip (const juce::File& target, std::string name, uint8_t first, uint8_t last)
{
    ClipData clip;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        const DevicePatch* patch = editingPatchLocked();
        if (patch == nullptr || patch->rawBlock == nullptr || patch->slotCount == 0)
            return {};
        if (first >= last || last > patch->unitParams.size())
            return {};

        // Converts a unit index to a slot, counting two for a spanning unit: with units of 1, 2
        // and 1 slots, slotOf (2) is 3. Both halves of such a unit are therefore exported.
        const auto slotOf = [&] (unsigned unit) {
            unsigned slot = 0;
            for (unsigned i = 0; i < unit && i < patch->unitParams.size(); ++i)
                slot += patch->unitParams[i].spansNextSlot ? 2u : 1u;
            return slot;
        };
        const unsigned s1 = slotOf (first), s2 = slotOf (last);

        size_t tableOffset = 0, tableLength = 0;
        if (! locatePatchChunk (*patch->rawBlock, PatchBlock::effectTableTag, tableOffset, tableLength))
            return {};
        // Rounding down keeps slotCount records inside the table, so once s2 is checked the copies
        // below stay within it.
        const size_t recordSize = tableLength / patch->slotCount;
        if (recordSize == 0 || s2 > patch->slotCount || s2 > patch->slotEffectIds.size())
            return {};

        clip.generationBits = patch->capabilities.generationBits;
        clip.featureMask = patch->capabilities.featureMask;
        clip.name = std::move (name);
        const auto* data = static_cast<const uint8_t*> (patch->rawBlock->getData());
        // The ids of the same slots as the records: one each, also for effects not on the device.
        for (unsigned s = s1; s < s2; ++s)
        {
            clip.unitBlocks.emplace_back (data + tableOffset + (size_t) s * recordSize, recordSize);
            clip.effectIds.push_back (patch->slotEffectIds[s]);
        }
    }
    return writeClipFile (target, clip);
}

bool SW::readClipFile (const juce::File& file, ClipData& out)
{
    if (! file.existsAsFile())
        return false;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() == 0)
        return false;

    ClipData parsed;
    if (! ClipFile::parse (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize(), parsed))
        return false;

    // Filled in a copy so that out changes only on success; masks and name are replaced, while
    // records and ids are appended.
    ClipData result = out;
    result.generationBits = parsed.generationBits;
    result.featureMask = parsed.featureMask;
    result.name = parsed.name;
    for (auto& block : parsed.unitBlocks)
        result.unitBlocks.push_back (std::move (block));
    const auto* model = getCurrentModel();
    for (auto id : parsed.effectIds)
    {
        // Every id is kept, but continuation ids and ids that cannot be resolved get no entry in
        // effects, so the two lists must not be indexed together. Without a model no effect is
        // added.
        result.effectIds.push_back (id);
        if (model == nullptr || id == continuationId)
            continue;
        // An empty slot is always Bypass: a record whose module has not loaded also has id 0.
        if (id == 0)
            result.effects.push_back (&bypassEffect);
        else if (auto* effect = model->effects.findById (id))
            result.effects.push_back (effect);
        else if (id == invalidId)
            result.effects.push_back (&invalidEffect);
    }
    out = std::move (result);
    return true;
}
