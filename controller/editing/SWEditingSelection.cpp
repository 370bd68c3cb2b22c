/*
 * Makes a patch the one being edited, optionally importing the clipboard into it first.
 * SelectEditingPatch decides on the caller's thread whether device work is needed and hands it to
 * the controller thread. There selectEditingPatchNumber runs import, selection and dump in that
 * order, and the editing index is stored afterwards. A std::exception from a command skips the
 * remaining commands but not the notification.
 */
#include "controller/core/SW.h"
#include "controller/patches/PatchCommandIds.h"

#include "protocol/support/DebugLog.h"

using namespace PatchCommandIds;

void SW::selectEditingPatch (DevicePatch* patch, bool import, bool noSelect)
{
    selectEditingPatchNumber (patch != nullptr ? patch->number : -1, import, noSelect);
}

void SW::selectEditingPatchNumber (int number, bool import, bool noSelect)
{
    // The lock covers only the search. The commands run after it is released, so threads that read
    // device data do not wait for the device to answer.
    bool found = false;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        for (auto& patch : patchBank.patches)
            if (patch.number == number)
            {
                debugLog ("selectEditingPatch: %s [%d], import = %d\n", patch.name.c_str(), number, import ? 1 : 0);
                if (import)
                    patch.needsWrite = true; // stored only once the device took it
                found = true;
                break;
            }
    }

    if (found)
    {
        try
        {
            if (import)
            {
                CommandRequest request;
                request.id = importClipboard;
                request.argument = number;
                execute (request);
            }
            // With noSelect the device's selection is left as it is, and only the dump is
            // requested.
            if (! noSelect)
            {
                CommandRequest request;
                request.id = selectEditor;
                request.argument = number;
                // Its echo may come late, after the dump below: known as the editor's own.
                editorSelections.sent (number, import);
                // The sent call above must be matched by ended on success and on failure alike.
                // Rethrowing lets the outer handler skip the dump.
                try
                {
                    execute (request);
                }
                catch (const std::exception&)
                {
                    editorSelections.ended (number, (int) request.timeoutMs);
                    throw;
                }
                editorSelections.ended (number, (int) request.timeoutMs);
            }
            CommandRequest dump;
            dump.id = fxEditPatchDump;
            execute (dump);
            if (import)
                countFxUsage (false);
        }
        catch (const std::exception&)
        {
            // The text is in the error list; the pages still learn that the selection ended.
        }
    }
    // Reached even when the number was not found, so a page waiting for the selection to end is
    // released.
    notifyAll ([] (StrumwellDeviceDelegate& d) { d.editingPatchChanged(); });
}

void SW::SelectEditingPatch (DevicePatch* patch, bool import, bool noSelect)
{
    const int number = patch != nullptr ? patch->number : -1;
    // Reselecting patch 5 while 5 is being edited only repeats the notification; an import or a
    // pending forcedReselect still sends the commands.
    const bool again = number == getEditingPatchIndex() && ! import && ! forcedReselect.load();
    if (again)
    {
        runOnControllerThread ([this] { notifyAll ([] (StrumwellDeviceDelegate& d) { d.editingPatchChanged(); }); });
        return;
    }
    // Cleared here so that one request forces one reselection, not all later ones.
    forcedReselect = false;
    // The thread holds the number, never the pointer: the list may be reloaded before it runs.
    runOnControllerThread ([this, number, import, noSelect] {
        selectEditingPatchNumber (number, import, noSelect);
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        // The list is searched again because it may have changed while the commands ran; if the
        // number is gone, the old index stays.
        for (const auto& p : patchBank.patches)
            if (p.number == number)
            {
                // editingPatchLocked uses this value as a position in patches, so a patch's number
                // has to match its place in the list.
                patchBank.editingIndex = number;
                patchBank.preselectedPatch = -1;
                break;
            }
    });
}
