#include "library/store/actions/WritePatchToFileUndoAction.h"

#include "library/store/FileReplacer.h"
#include "protocol/support/DebugLog.h"

WritePatchToFileUndoAction::WritePatchToFileUndoAction (juce::File patchFile, const DevicePatch& patch)
    : file (std::move (patchFile))
{
    if (patch.rawBlock != nullptr)
        bytes = *patch.rawBlock;
}

bool WritePatchToFileUndoAction::swap()
{
    if (bytes.isEmpty())
    {
        debugLog ("Patch Pool: no patch data for %s; file left as it is\n", file.getFullPathName().toRawUTF8());
        return true;
    }
    juce::MemoryBlock previous;
    file.loadFileAsData (previous);
    const bool written = replaceFileAtomically (file, [this] (juce::OutputStream& out) {
        return out.write (bytes.getData(), bytes.getSize());
    });
    if (written)
        bytes = std::move (previous);
    else
        debugLog ("Patch Pool: %s could not be written\n", file.getFullPathName().toRawUTF8());
    return true;
}
