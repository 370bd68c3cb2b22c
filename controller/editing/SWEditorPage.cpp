#include "controller/core/SW.h"
#include "controller/editing/EditingCommandIds.h"
#include "controller/patches/PatchCommandIds.h"

#include <array>

using namespace PatchCommandIds;

namespace
{
// The patch-level words an edit is seen in, in the order they are compared; the display window
// (9-13), word 19 and word 25 change without the user editing anything.
constexpr std::array<size_t, 19> comparedWords { 8, 0, 4, 5, 7, 3, 6, 2, 1, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24 };

bool differs (const DevicePatch& a, const DevicePatch& b)
{
    if (a.name != b.name || a.unitParams.size() != b.unitParams.size() || a.slotEffectIds != b.slotEffectIds)
        return true;
    for (size_t i = 0; i < a.unitParams.size(); ++i)
    {
        const auto& x = a.unitParams[i];
        const auto& y = b.unitParams[i];
        if (x.active != y.active || x.secondSlotActive != y.secondSlotActive || x.params != y.params)
            return true;
    }
    for (auto w : comparedWords)
        if (a.patchWords[w] != b.patchWords[w])
            return true;
    return false;
}
} // namespace

void SW::EnterEditorPage()
{
    const bool embedded = isEmbedded();
    // An embedded device is always editing: an edit made before keeps its unedited copy.
    const bool editedBefore = embedded && isCurrentPatchEdited();
    if (! embedded)
        storeUneditedPatch();
    try
    {
        if (! fxParamInfoLoaded)
        {
            disableHwUi (true);
            CommandRequest info;
            info.id = fxParamInfo;
            info.timeoutMs = 30000;
            execute (info);
            fxParamInfoLoaded = true;
            if (! embedded)
                disableHwUi (false); // embedded devices keep their own controls locked
        }
        CommandRequest exitAsync;
        exitAsync.id = EditingCommandIds::exitAsync;
        exitAsync.timeoutMs = 10000;
        execute (exitAsync);
        CommandRequest dump;
        dump.id = fxEditPatchDump;
        execute (dump);
        requestDisplayParams (255, false, 0);
        // The display reads bring the units' on/off states: the unedited copy includes them, or
        // the patch would count as edited from the start.
        if (! editedBefore)
            storeUneditedPatch();
        inEditor = true;
    }
    catch (const std::exception&)
    {
        // The text is in the error list; the page stays as it was.
    }
}

void SW::LeaveEditorPage()
{
    if (! isEmbedded())
    {
        notifyAll ([] (StrumwellDeviceDelegate& d) { d.editorPageLeft(); });
        try
        {
            CommandRequest enterAsync;
            enterAsync.id = EditingCommandIds::enterAsync;
            executeChecked (enterAsync);
        }
        catch (const std::exception&)
        {
            // The text is in the error list.
        }
    }
    inEditor = false;
}

bool SW::isCurrentPatchEdited()
{
    // Under both locks: a reply's decode and the copy it retakes are never seen half done.
    if (! (isEmbedded() || inEditor.load()))
        return false;
    std::lock_guard<std::mutex> editing (editingLock);
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    const auto* patch = editingPatchLocked();
    if (uneditedCopy.name.empty() || patch == nullptr)
        return false;
    return differs (*patch, uneditedCopy);
}

void SW::forgetUneditedCopy()
{
    std::lock_guard<std::mutex> editing (editingLock);
    std::lock_guard<std::recursive_mutex> guard (dataLock); // readers may hold only this one
    uneditedCopy = DevicePatch();
}
