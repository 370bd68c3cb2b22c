/*
 * Routes each reply of the FX commands by command id and stores what the device reports: product
 * data, global settings and the editing patch. Status messages are taken out first, so the
 * handlers get the other messages. After a patch dump is decoded, display texts and delegates are
 * served on the controller thread, outside the locks.
 */
#include "controller/core/SW.h"
#include "controller/patches/GlobalDataReply.h"
#include "controller/patches/PatchCommandIds.h"
#include "controller/patches/SettledFlagGuard.h"

#include "protocol/codec/BasicRespondence.h"
#include "protocol/support/Constants.h"
#include "protocol/support/DebugLog.h"

using namespace PatchCommandIds;

bool SW::fxCommandReceived (Command& command, bool)
{
    try
    {
        // replyIndex is one-based: reply 1 is replies[0], and 0 means there is nothing to read.
        if (command.replyIndex == 0 || command.replyIndex > command.replies.size())
            return true;
        const SysExMessage& reply = command.replies[command.replyIndex - 1];
        if (reply == sysExTemplates[statusTemplate])
        {
            // "FX Param Info" begins with a status: a failure ends the run now, not at its limit.
            if ((int64_t) command.id == fxParamInfo && command.replyIndex == 1)
                paramInfoStarted();
            if ((int64_t) command.id == fxParamInfo && checkReplyStatus (reply, command)
                && command.getStatus() == CommandState::Error)
            {
                std::lock_guard<std::recursive_mutex> guard (dataLock);
                paramInfoFailure = BasicRespondence (reply).getText();
            }
            // Statuses of the other commands are passed over here as well and count as handled.
            return true;
        }

        switch ((int64_t) command.id)
        {
            case fxProductInfo: productInfoReceived (reply); break;
            case fxParamInfo: paramInfoReceived (command, reply); break;
            case fxGlobalData: globalDataReceived (reply); break;
            case fxEditPatchDump: editPatchDumpReceived (command, reply); break;
            case fxDisplayParam: displayParamsReceived (command, reply); break;
            default: break;
        }
        return true;
    }
    catch (const std::exception& e)
    {
        debugLog ("Error processing command %s : %s\n", command.name.c_str(), e.what());
        return false;
    }
}

void SW::productInfoReceived (const SysExMessage& reply)
{
    // The 16-bit value starts at byte 5. A reply of 9 bytes updates productByte and
    // displayWindowWidth but leaves bassDevice alone.
    uint32_t cursor = 5;
    dspCapacity = reply.readUint16L7 (cursor);
    // Single bytes that a short reply lacks keep their values.
    const auto size = reply.bytes.size();
    if (size > 7)
        productByte = reply.bytes[7];
    if (size > 8)
        displayWindowWidth = reply.bytes[8];
    if (size > 9)
        bassDevice = reply.bytes[9];
}

void SW::globalDataReceived (const SysExMessage& reply)
{
    // pseudoUnitParamChanged stores single settings in the same deviceData under this lock, so
    // neither update can land in the middle of the other.
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    GlobalDataReply::read (reply, deviceData);
}

void SW::editPatchDumpReceived (Command& command, const SysExMessage& reply)
{
    if (command.getStatus() != CommandState::Completed)
        return; // called again once the acknowledgement has gone out
    if (reply != sysExTemplates[editBufferTemplate])
        return;

    uint8_t flag = 0;
    {
        // Declared first and so destroyed last: the flag is restored after both locks are
        // released. Code that needs both locks must also take editingLock before dataLock, or two
        // threads can deadlock.
        SettledFlagGuard settling (editingPatchSettled);
        std::lock_guard<std::mutex> editing (editingLock);
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        const auto* patch = editingPatchLocked();
        // The two numbers can differ: a late echo in selectionByteReceived moves
        // deviceSelectedPatch alone.
        if (patch == nullptr || patch->number != deviceSelectedPatch.load())
            return; // not the patch the device selected: nothing changes
        if (! decodeIntoEditingPatch (reply, 5, flag))
            return;
        // A nonzero flag makes the state just decoded the new unedited copy, before the locks let
        // another writer in.
        if (flag != 0)
            storeUneditedPatchLocked();
    }
    runOnControllerThread ([this] {
        requestDisplayParams (255, false, 50);
        notifyAll ([] (StrumwellDeviceDelegate& d) { d.editingPatchChanged(); });
    });
}
