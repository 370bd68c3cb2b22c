/*
 * Writes patches to the device: one patch, the marked ones, a list, or files put into slots. A
 * single write first updates the bank's copy under dataLock and then sends it, or hands it to the
 * clipboard import while the editor is open. List and file writes run on the controller thread,
 * one at a time under listWriteLock, between switching audio off and on. They record whether they
 * failed before telling the delegate that the list changed, so the result can be read from that
 * callback.
 */
#include "controller/core/SW.h"
#include "controller/editing/EditingCommandIds.h"
#include "controller/patches/PatchCommandIds.h"

#include "protocol/codec/SevenBitPacking.h"
#include "protocol/patch/PatchBlock.h"
#include "protocol/support/Constants.h"
#include "protocol/support/DebugLog.h"

#include <stdexcept>

using namespace PatchCommandIds;

namespace
{
constexpr uint32_t writeTimeoutMs = 10000;
constexpr int nameLength = 10;

// The pointer leads into the vector, so it holds until the vector changes; callers here keep
// dataLock while using it. Null means no patch has that number.
DevicePatch* findByNumber (std::vector<DevicePatch>& patches, int number)
{
    for (auto& patch : patches)
        if (patch.number == number)
            return &patch;
    return nullptr;
}
} // namespace

// The patch and the device must share a generation bit and a feature bit, and the device's level
// must be high enough.
bool SW::isPatchSupported (const DevicePatch& patch) const
{
    const auto device = getPatchSupport();
    const auto& needs = patch.capabilities;
    if ((needs.generationBits & device.generationBits) == 0 || (needs.featureMask & device.featureMask) == 0
        || device.level < needs.level)
        return false;
    // One shared feature with a recent enough version is sufficient. If the patch needs features 0
    // and 2 and the device has 2 and 3, the versions of feature 2 alone decide.
    for (size_t i = 0; i < 64; ++i)
        if (((needs.featureMask & device.featureMask) >> i) & 1u)
            if (device.versions[i] >= needs.versions[i])
                return true;
    return false;
}

void SW::writeNamesOnly (const DevicePatch& patch)
{
    const auto target = nameTarget();
    // A message goes out for every position, with blanks after a short name, so that no letters of
    // a longer earlier name remain.
    for (int i = 0; i < nameLength; ++i)
    {
        // The sign fills the upper bits: 0xE9 becomes 0xFFFFFFE9, which putChange splits into 69
        // 7F 7F 7F 0F.
        const char c = i < (int) patch.name.size() ? patch.name[(size_t) i] : ' ';
        // Signed, as the device has always been sent them.
        const auto value = (uint32_t) (int32_t) (int8_t) c;
        sendPatchParam (target, (uint8_t) i, value, false, true);
    }
}

// A null patch asks for the marked patches to be written. False means that nothing was sent,
// because the patch is missing, unsupported or not in the bank by its number. A refused write that
// is waited for comes out as an exception.
bool SW::WritePatch (DevicePatch* patch, bool nameOnly, bool muteAudio, bool disableUI, bool enqueueOnly)
{
    debugLog ("WritePatch: %s (%d) writing. disableUI == %d\n", patch != nullptr ? patch->name.c_str() : "(marked)",
              patch != nullptr ? (int) patch->number : -1, disableUI ? 1 : 0);
    if (nameOnly)
    {
        if (patch == nullptr)
            return false;
        // sendPatchParam catches send errors, so the true below does not confirm that the device
        // took the name.
        writeNamesOnly (*patch);
        return true;
    }

    CommandRequest request;
    request.id = (muteAudio || patch == nullptr) ? patchWrite : patchWriteOnly;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        if (patch != nullptr)
        {
            if (! isPatchSupported (*patch) || findByNumber (patchBank.patches, patch->number) == nullptr)
                return false;
            // Copies share the block: the unedited, undo and pool copies keep theirs.
            if (patch->rawBlock != nullptr)
                patch->rawBlock = std::make_shared<juce::MemoryBlock> (*patch->rawBlock);
            patch->writeNameAndComment();
            // Set before the copy into the bank, so that the bank's patch carries the mark too.
            patch->needsWrite = true;
            *findByNumber (patchBank.patches, patch->number) = *patch;
            request.callerFlag = false;
            request.argument = patch->number;
        }
        else
        {
            patchBank.renumberPatches();
            request.callerFlag = true;
            request.callerNumber = 0;
        }
    }

    // With the editor open the prepared request is dropped and an import is queued instead; -1
    // stands for the marked patches. The bank's copy has been updated by now, and the import
    // refers to it by number.
    if (inEditor)
    {
        CommandRequest import;
        import.id = importClipboard;
        import.argument = patch != nullptr ? patch->number : -1;
        enqueue (import);
        return true;
    }

    request.timeoutMs = writeTimeoutMs;
    request.noCoalesce = true;
    if (request.id == patchWrite)
    {
        if (enqueueOnly)
            enqueue (request);
        else
            executeChecked (request);
        return true;
    }

    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        auto* inList = findByNumber (patchBank.patches, patch->number);
        // This command is never sent. It serves to build the payload, which is then moved into the
        // request that goes out after the lock is released.
        Command scratch ("Patch Write Only", (uint64_t) patchWriteOnly, sysExTemplates[patchDataTemplate], {});
        appendPatchWritePayload (scratch, *inList); // clears its write mark
        patch->needsWrite = false;
        request.payload = scratch.request.payload;
    }
    try
    {
        executeChecked (request); // always waits: the caller learns of a refusal
    }
    catch (const std::exception&)
    {
        // A refused patch keeps its mark: its changes are not lost.
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        // Looked up again, because the list may have changed while the lock was free during the
        // wait.
        if (auto* inList = findByNumber (patchBank.patches, patch->number))
            inList->needsWrite = true;
        throw;
    }
    return true;
}

void SW::WritePatch (std::vector<DevicePatch>& patches)
{
    // The list is copied, so the caller's vector may change or go away before the controller
    // thread gets to it. Changes that WritePatch makes to the patches stay in that copy.
    runOnControllerThread ([this, copy = patches] { writeListNow (copy); });
}

void SW::WritePatch (std::vector<juce::File>& files, std::vector<unsigned int> slots)
{
    runOnControllerThread ([this, copy = files, slots] { writeFilesNow (copy, slots); });
}

void SW::writeListNow (std::vector<DevicePatch> patches)
{
    // Keeps two list writes from interleaving, where one would switch audio on in the middle of
    // the other.
    std::lock_guard<std::mutex> oneAtATime (listWriteLock);
    bool failed = false;
    try
    {
        CommandRequest off;
        off.id = EditingCommandIds::disableAudio;
        executeChecked (off);
        // While the editor is open just the names are sent. Otherwise these arguments lead to
        // patchWriteOnly, which waits despite the enqueue flag, so a refusal ends the loop and the
        // remaining patches are not written.
        for (auto& patch : patches)
            WritePatch (&patch, inEditor.load(), false, true, true);
        CommandRequest on;
        on.id = EditingCommandIds::enableAudio;
        executeChecked (on);
    }
    catch (const std::exception&)
    {
        failed = true;
        try
        {
            // The failure may have come after audio was switched off, so it is switched on again.
            // An error here changes nothing, as the failure is already noted.
            CommandRequest on;
            on.id = EditingCommandIds::enableAudio;
            execute (on);
        }
        catch (const std::exception&)
        {
        }
    }
    listWriteFailed = failed;
    if (! failed)
        countFxUsage (false);
    // Also after a failure: the pages' busy dialogs close and read lastListWriteFailed.
    call ([] (StrumwellDeviceDelegate*& d) { d->patchListChanged(); });
}

void SW::writeFilesNow (std::vector<juce::File> files, std::vector<unsigned int> slots)
{
    std::lock_guard<std::mutex> oneAtATime (listWriteLock);
    bool failed = false;
    {
        // Held while the files are written, and released before audio is restored after a failure
        // and the delegate is called.
        std::unique_lock<std::mutex> noDisconnect (disconnectionLock);
        try
        {
            CommandRequest off;
            off.id = EditingCommandIds::disableAudio;
            executeChecked (off);
            // Files and slots pair up by position, and the shorter list sets the end: three files
            // with two slots write two.
            for (size_t i = 0; i < files.size() && i < slots.size(); ++i)
                writePatchFileToSlot (files[i], slots[i], false, true);
            CommandRequest on;
            on.id = EditingCommandIds::enableAudio;
            executeChecked (on);
        }
        catch (const std::exception&)
        {
            failed = true;
        }
    }
    if (failed)
    {
        try
        {
            CommandRequest on;
            on.id = EditingCommandIds::enableAudio;
            execute (on);
        }
        catch (const std::exception&)
        {
        }
    }
    listWriteFailed = failed;
    if (! failed)
        countFxUsage (false);
    call ([] (StrumwellDeviceDelegate*& d) { d->patchListChanged(); });
}

void SW::writePatchFileToSlot (juce::File& file, unsigned slot, bool muteAudio, bool disableUI)
{
    juce::MemoryBlock bytes;
    // An unreadable file is skipped without an exception, so the files after it are still written.
    if (! file.loadFileAsData (bytes))
    {
        debugLog ("ERROR: patch file %s cannot be read\n", file.getFullPathName().toRawUTF8());
        return;
    }
    DevicePatch patch;
    if (! parsePatch (bytes, patch))
        debugLog ("ERROR: %s holds no patch\n", file.getFullPathName().toRawUTF8());
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        if (slot >= patchBank.patches.size())
            return;
        // A slot is a position in the list, but WritePatch finds patches by number, so the file's
        // patch takes over the number held there.
        patch.number = patchBank.patches[slot].number;
    }
    if (WritePatch (&patch, false, muteAudio, disableUI, true))
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        // The lock was free during the write, so the slot is checked again before the list is
        // touched.
        if (slot < patchBank.patches.size())
            patchBank.patches[slot] = patch;
    }
}

// Queues the patch's packed block, followed by the checksum that packPayload hands back, without
// waiting for a reply. A patch without a block sends nothing.
void SW::sendPatchSelect (DevicePatch& patch)
{
    CommandRequest request;
    request.id = EditingCommandIds::patchSelect;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        if (patch.rawBlock == nullptr)
            return;
        int crc = 0;
        const auto packed = packPayload (*patch.rawBlock, patchBank.patchDataLength, crc);
        const auto* data = static_cast<const uint8_t*> (packed.getData());
        request.payload.assign (data, data + packed.getSize());
        appendUint32L7 (request.payload, (uint32_t) crc);
    }
    enqueue (request);
}
