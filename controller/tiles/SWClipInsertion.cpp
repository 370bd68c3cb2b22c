/*
 * Inserts a clip into the editing patch, making room first where the device's slot limit demands
 * it. It plans under dataLock, deletes empty slots with that lock released, then takes it again to
 * splice the clip in and finally selects the result. Once deletions have begun, a later failure
 * returns false without putting the deleted slots back.
 */
#include "controller/core/SW.h"
#include "controller/tiles/ClipSplice.h"

#include "protocol/patch/PatchBlock.h"
#include "protocol/support/DebugLog.h"

#include <algorithm>

namespace
{
constexpr uint8_t deleteUnitParameter = 8;
} // namespace

bool SW::insertClip (const ClipData& clip, unsigned unit)
{
    unsigned slot = 0;
    std::vector<unsigned> deletions;
    {
        // Every check that needs no device comes first: a refusal sends nothing.
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        const DevicePatch* patch = editingPatchLocked();
        if (patch == nullptr || clip.unitBlocks.empty())
            return false;
        const auto reason = ClipSplice::check (*patch, clip);
        if (! reason.empty())
        {
            debugLog ("Error inserting clip: %s\n", reason.c_str());
            return false;
        }
        slot = ClipSplice::insertionSlot (*patch, unit);

        const int64_t level = deviceData.patchSupport.level;
        // Slots over the device's limit: 3 clip ids in a patch of 10 with a level of 12 give 1,
        // and zero or less needs no deletion. Signed 64-bit arithmetic keeps the negative case
        // from wrapping.
        const int64_t needed = (int64_t) clip.effectIds.size() + patch->slotCount - level;
        if (needed >= 1)
        {
            std::vector<unsigned> empty;
            for (unsigned s = 0; s < patch->slotCount && s < patch->slotEffectIds.size(); ++s)
                if (patch->slotEffectIds[s] == 0)
                    empty.push_back (s);
            if ((int64_t) empty.size() < needed)
            {
                debugLog ("Error inserting clip: %d slots needed, %d empty\n", (int) needed, (int) empty.size());
                return false;
            }
            // Takes the empty slots nearest the end. Deleting the highest first keeps the lower
            // indices still to come valid.
            deletions.assign (empty.end() - needed, empty.end());
            std::reverse (deletions.begin(), deletions.end()); // the highest first
        }

        // The device takes this many bytes of a patch: a longer block would arrive cut.
        const uint64_t freed = deletions.size() * (clip.unitBlocks.front().getSize() + 4);
        // Each deleted slot gives back its record and its 4-byte id, so two deletions with 24-byte
        // records free 56 bytes.
        const uint64_t grown = ClipSplice::grownLength (*patch, clip) - freed;
        if (patchBank.patchDataLength > 0 && grown > patchBank.patchDataLength)
        {
            debugLog ("Error inserting clip: the patch would grow to %d bytes, the device takes %d\n", (int) grown,
                      (int) patchBank.patchDataLength);
            return false;
        }
    }

    for (auto deleted : deletions)
    {
        // The dumps the deletions bring are not news for the pages.
        setEnabled (false);
        const bool deletedOk = effectParamChange (deleted, deleteUnitParameter, patchPseudoUnit(), false);
        setEnabled (true);
        if (! deletedOk)
            return false;
        // A slot removed in front moves the insertion point down: slot 5 with deletions 7 and 2
        // ends at 4.
        if (deleted < slot)
            --slot;
    }

    DevicePatch* editing = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        // Looked up again, because the deletions ran outside this lock and the earlier pointer may
        // no longer be the editing patch.
        editing = const_cast<DevicePatch*> (editingPatchLocked());
        if (editing == nullptr)
            return false;
        if (editing->slotCount + clip.effectIds.size() > deviceData.patchSupport.level)
        {
            debugLog ("Error inserting clip: the device's patch still holds %d slots\n", (int) editing->slotCount);
            return false;
        }
        // Spliced into a copy of the block: the unedited copy shares the old one.
        juce::MemoryBlock block;
        std::string reason;
        if (! ClipSplice::splice (*editing, clip, slot, block, reason) || ! parsePatch (block, *editing))
        {
            // An empty reason means the splice worked and the parse refused the block.
            debugLog ("Error inserting clip: %s\n", reason.empty() ? "the spliced block does not parse" : reason.c_str());
            return false;
        }
    }
    SelectEditingPatch (editing, true, false);
    return true;
}
