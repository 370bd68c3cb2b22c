#include "controller/core/SW.h"
#include "controller/patches/PatchCommandIds.h"

#include "protocol/support/DebugLog.h"

using namespace PatchCommandIds;

// "Patch Select Editor" takes the patch number as its request's argument (the run's workSize).
bool SW::selectEditorRequest (Command& command)
{
    uint16_t perRow = 0;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        perRow = patchBank.patchesPerRow;
    }
    if (perRow == 0)
    {
        // Before "Patch Info" the layout is unknown: nothing can be selected, nothing is sent.
        command.addError ("ERROR: " + command.name + " - the patch memory layout is not known");
        command.fail();
        return true;
    }

    const auto number = (uint32_t) command.workSize;
    const uint32_t q = number / perRow;
    uint8_t value = 0;
    switch (command.requestIndex)
    {
        case 0: value = (uint8_t) ((q >> 7) & 0x7F); break;
        case 1: value = (uint8_t) (q & 0x7F); break;
        default: value = (uint8_t) ((number % perRow) & 0x7F); break;
    }
    command.request = CommandRequest(); // nothing of an earlier run goes out
    command.request.params[0] = value;
    return true;
}

void SW::selectionByteReceived (Command& command, const SysExMessage& reply, uint32_t firstReply)
{
    if (command.replyIndex < firstReply || command.replyIndex - firstReply >= 3)
        return;
    command.workParams[command.replyIndex - firstReply] = reply.getByte (reply.getPlaceholderIndex (0));
    if (command.getStatus() != CommandState::Completed)
        return;

    uint16_t perRow = 0;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        perRow = patchBank.patchesPerRow;
    }
    const auto& p = command.workParams;
    const auto number = (unsigned) perRow * ((unsigned) p[0] * 128u + p[1]) + p[2];

    if ((int64_t) command.id == selectionListen)
    {
        // Ready for the device's next selection.
        command.status = (int) CommandState::Idle;
        command.replyIndex = 0;
        if (editorSelections.takeEcho ((int) number))
        {
            // A late echo of the editor's own selection: the device holds what the editor chose,
            // and the patch it imported or edited meanwhile stays.
            deviceSelectedPatch = (int32_t) number;
            debugLog ("Patch %d selected by the editor: its echo came late\n", (int) number);
            return;
        }
        editorSelections.deviceSelected();
    }
    if ((int64_t) command.id == selectEditor)
        takeSelection (number, editorSelections.followsImport ((int) number));
    else
        setEditingPatchFromHw (number);
}

void SW::setEditingPatchFromHw (unsigned number)
{
    takeSelection (number, false);
}

void SW::takeSelection (unsigned number, bool keepsImport)
{
    bool autoSave = false;
    int uneditedNumber = -1;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        autoSave = deviceData.autoSave;
        uneditedNumber = uneditedCopy.slotCount != 0 ? uneditedCopy.number : -1;
    }
    // The edits of the patch being left are dropped; a patch just imported is no such edit.
    const bool overImport = keepsImport && uneditedNumber == (int) number;
    if (! autoSave && ! overImport)
        ResetCurrentPatchToUnedited();

    int previous = -1;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        previous = patchBank.editingIndex;
        patchBank.editingIndex = (int) number;
        patchBank.preselectedPatch = -1;
        deviceSelectedPatch = (int32_t) number;
    }
    debugLog ("Patch %d selected\n", (int) number);

    if (previous == (int) number)
    {
        // After an import the dump that follows tells whether the device holds it as stored.
        if (! keepsImport)
            storeUneditedPatch();
        return;
    }
    runOnControllerThread ([this] {
        try
        {
            CommandRequest request;
            request.id = fxEditPatchDump;
            execute (request);
        }
        catch (const std::exception&)
        {
            return; // the failure is in the error list; nobody is told of a patch not read
        }
        notifyAll ([] (StrumwellDeviceDelegate& d) { d.deviceEvent (7); });
    });
}
