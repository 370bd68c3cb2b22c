/*
 * Keeps the patch list and the editing patch in step with what the device sends.
 * patchCommandReceived serves both the moment before a request goes out and its replies, which it
 * sorts by command id and message template. The patch data handlers resolve a location to a slot
 * number and decode the block into the patch concerned. Where both locks are needed, editingLock
 * is taken before dataLock; a handler that reversed them could deadlock against the others.
 */
#include "controller/core/SW.h"
#include "controller/patches/PatchCommandIds.h"
#include "controller/patches/PatchDataMessage.h"
#include "controller/patches/PatchInfoReply.h"
#include "controller/patches/SettledFlagGuard.h"

#include "protocol/patch/PatchBlock.h"
#include "protocol/support/Constants.h"
#include "protocol/support/DebugLog.h"

using namespace PatchCommandIds;

namespace
{
// The location fields start at this byte; readLocation moves the cursor past them, to where the
// block is read.
constexpr uint32_t patchDataFieldsStart = 4;

bool isParamChange (const SysExMessage& reply)
{
    return reply == sysExTemplates[paramChangeTemplate] || reply == sysExTemplates[paramChange2Template];
}

// Decodes the message's block into the patch; a CRC that does not match is logged and the block
// still decoded. False when the message holds no block.
bool decodeBlock (const SysExMessage& message, uint32_t cursor, DevicePatch& patch, const char* what)
{
    const auto block = PatchDataMessage::readBlock (message, cursor);
    if (! block.present)
        return false;
    if (! block.crcMatches)
        debugLog ("CRC mismatch in %s: sent %08X, computed %08X\n", what, (unsigned) block.sentCrc,
                  (unsigned) block.computedCrc);
    // An unreadable block is logged and the result is still true: callers learn from it just
    // whether a block was there.
    if (! parsePatch (block.raw, patch))
        debugLog ("The patch block of %s is not readable\n", what);
    return true;
}

// Gives the first match or null. The pointer goes into the vector, so it holds only while dataLock
// keeps others from adding patches.
DevicePatch* findByNumber (std::vector<DevicePatch>& patches, int number)
{
    for (auto& patch : patches)
        if (patch.number == number)
            return &patch;
    return nullptr;
}
} // namespace

bool SW::patchCommandReceived (Command& command, bool afterReply)
{
    try
    {
        // No reply is looked at on this pass; the result is that of the request hooks, false for
        // ids that have none.
        if (! afterReply)
            return patchRequestAboutToGo (command);
        if (command.replyIndex == 0 || command.replyIndex > command.replies.size())
            return true;
        const SysExMessage& reply = command.replies[command.replyIndex - 1];

        // Tested ahead of the switch, so a parameter change is taken in whatever command it
        // arrived for; the switch still runs afterwards.
        if (isParamChange (reply))
            paramChangeReceived (reply);

        switch ((int64_t) command.id)
        {
            case patchInfo: patchInfoReceived (reply); break;
            case patchLoad: patchLoadReceived (command, reply); break;
            case patchWrite: patchWriteReplied (command, reply); break;
            case importClipboard: importClipboardReplied (command, reply); break;
            case patchDump:
            case patchDelete: patchDumpReceived (reply); break;
            case paramChange:
            case paramChange2:
            case typeChange:
            case typeChange2:
            case paramEdit:
            case paramEdit2:
                if (reply == sysExTemplates[editBufferTemplate])
                    editBufferAfterChange (reply, false);
                break;
            case changeListen:
                if (reply == sysExTemplates[editBufferTemplate])
                    editBufferAfterChange (reply, true);
                break;
            case selectEditor:
            case selectionListen: selectionByteReceived (command, reply, 1); break;
            case getSelected: selectionByteReceived (command, reply, 1); break;
            // A save can bring two kinds of message: the stored patch itself refreshes the list,
            // and anything else goes to the selection handling.
            case patchSave:
                if (reply == sysExTemplates[patchDataTemplate])
                    patchDataIntoList (reply);
                else
                    selectionByteReceived (command, reply, 2);
                break;
            default: break; // "Patch Write Only": its caller judges the status
        }
        return true;
    }
    catch (const std::exception& e)
    {
        debugLog ("Error processing command %s : %s\n", command.name.c_str(), e.what());
        return false;
    }
}

bool SW::patchRequestAboutToGo (Command& command)
{
    switch ((int64_t) command.id)
    {
        case selectEditor: return selectEditorRequest (command);
        case typeChange:
        case typeChange2:
        case paramEdit:
        case paramEdit2: return paramEditRequest (command);
        default: return false;
    }
}

void SW::patchInfoReceived (const SysExMessage& reply)
{
    PatchBank layout;
    // Read into a temporary and copied field by field: assigning the whole PatchBank would also
    // replace the loaded patches and the editing index.
    PatchInfoReply::read (reply, layout); // whole or not at all
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    patchBank.patchCount = layout.patchCount;
    patchBank.patchDataLength = layout.patchDataLength;
    patchBank.patchesPerBank = layout.patchesPerBank;
    patchBank.patchesPerRow = layout.patchesPerRow;
    patchBank.numberingMode = layout.numberingMode;
    patchBank.columnFormat = layout.columnFormat;
    patchBank.rowFormat = layout.rowFormat;
    patchBank.bankFormat = layout.bankFormat;
}

void SW::patchLoadReceived (Command& command, const SysExMessage& reply)
{
    uint32_t cursor = patchDataFieldsStart;
    const auto location = PatchDataMessage::readLocation (reply, cursor);
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    DevicePatch patch;
    patch.number = (int32_t) patchBank.getSlot (location.bank, location.row, location.column);
    // The run names the slot it asked for: a dump of another slot is not its answer and is
    // never filed under either.
    if (patch.number != command.callerNumber)
    {
        debugLog ("Patch Load: a dump of slot %d while slot %d was asked for: not taken\n", (int) patch.number,
                  (int) command.callerNumber);
        command.workFlag = true;
        return;
    }
    decodeBlock (reply, cursor, patch, "a loaded patch");
    // The slot is appended even when the message held no block; nothing but its number has then
    // been filled in.
    patchBank.patches.push_back (std::move (patch));
}

void SW::patchDataIntoList (const SysExMessage& reply)
{
    uint32_t cursor = patchDataFieldsStart;
    const auto location = PatchDataMessage::readLocation (reply, cursor);
    {
        // What is stored is no longer an edit: the selection that follows must not undo it.
        std::lock_guard<std::mutex> editing (editingLock);
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        const auto number = (int) patchBank.getSlot (location.bank, location.row, location.column);
        // A saved slot that is not in the list is ignored: unlike patchLoadReceived, this updates
        // entries and adds none.
        if (auto* patch = findByNumber (patchBank.patches, number))
        {
            decodeBlock (reply, cursor, *patch, "a saved patch");
            if (number == patchBank.editingIndex)
                storeUneditedPatchLocked();
        }
    }
}

void SW::patchDumpReceived (const SysExMessage& reply)
{
    uint32_t cursor = patchDataFieldsStart;
    const auto location = PatchDataMessage::readLocation (reply, cursor);
    // Kept outside the block so that the steps below can decide after both locks are released.
    int number = 0;
    bool isEditing = false;
    {
        std::lock_guard<std::mutex> editing (editingLock);
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        number = (int) patchBank.getSlot (location.bank, location.row, location.column);
        auto* patch = findByNumber (patchBank.patches, number);
        if (patch == nullptr)
            return; // not a slot of the list: nothing changes, nobody is told
        decodeBlock (reply, cursor, *patch, "a patch dump");
        isEditing = number == patchBank.editingIndex;
        // Only the editing patch's own dump retakes its unedited copy: another slot's leaves
        // an unsaved edit counting as edited.
        if (isEditing)
            storeUneditedPatchLocked();
    }

    // Outside the editor the effect usage is recounted. Inside it the dump is announced, and a
    // dump of the editing slot also has its display values requested again before event 11.
    // patchListChanged is sent either way, possibly before the queued task has run.
    if (! inEditor)
    {
        countFxUsage (false);
    }
    else
    {
        notifyAll ([] (StrumwellDeviceDelegate& d) { d.deviceEvent (9); });
        if (isEditing)
            runOnControllerThread ([this] {
                requestDisplayParams (255, false, 200);
                notifyAll ([] (StrumwellDeviceDelegate& d) { d.deviceEvent (11); });
            });
    }
    notifyAll ([] (StrumwellDeviceDelegate& d) { d.patchListChanged(); });
}

bool SW::decodeIntoEditingPatch (const SysExMessage& reply, uint32_t cursor, uint8_t& flag)
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    // editingPatchLocked hands out a read-only pointer; the cast lets this method overwrite the
    // patch while it holds the lock.
    auto* patch = const_cast<DevicePatch*> (editingPatchLocked());
    if (patch == nullptr)
        return false;
    flag = reply.readByte (cursor);
    // Read for its side effect: the cursor must move past this field to reach the block.
    reply.readUint16L7 (cursor); // not used
    decodeBlock (reply, cursor, *patch, "the edit buffer");
    return true;
}

void SW::editBufferAfterChange (const SysExMessage& reply, bool fromListener)
{
    uint8_t flag = 0;
    {
        // Declared before the lock, so its destructor runs once editingLock is free again.
        SettledFlagGuard settling (editingPatchSettled);
        std::lock_guard<std::mutex> editing (editingLock);
        // Without an editing patch nothing is decoded, so no request or notice follows.
        if (! decodeIntoEditingPatch (reply, 5, flag))
            return;
        // For a reply to a command sent from here, a nonzero flag makes the new contents the
        // unedited copy. In the listener case the flag is acted on later, on the controller
        // thread, after the display values are requested.
        if (! fromListener && flag != 0)
        {
            std::lock_guard<std::recursive_mutex> guard (dataLock);
            storeUneditedPatchLocked();
        }
    }

    if (fromListener)
    {
        // The device changed its edit buffer by itself.
        runOnControllerThread ([this, flag] {
            requestDisplayParams (255, false, 0);
            if (flag != 0)
                ResetCurrentPatchToUnedited();
            countFxUsage (false);
            notifyAll ([] (StrumwellDeviceDelegate& d) { d.deviceEvent (11); });
        });
        return;
    }
    runOnControllerThread ([this] {
        requestDisplayParams (255, false, 50);
        countFxUsage (false);
        call ([] (StrumwellDeviceDelegate*& d) { d->editingPatchChanged(); });
    });
}
