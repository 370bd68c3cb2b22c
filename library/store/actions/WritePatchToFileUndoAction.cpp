/*
 * Replaces a file's contents with the block held in bytes and keeps what the file held before, so
 * one routine serves both perform and undo. The old contents are read first, then the new ones are
 * written, and bytes and name are exchanged only once the write has worked. The early exits go
 * through fail, which passes the reason on and returns false.
 */
#include "library/store/actions/WritePatchToFileUndoAction.h"

#include "library/store/PoolFiles.h"
#include "protocol/support/BoundedFileReader.h"
#include "protocol/support/CheckedFileWriter.h"
#include "protocol/support/DebugLog.h"

namespace
{
const juce::Identifier nameId ("name");
}

WritePatchToFileUndoAction::WritePatchToFileUndoAction (juce::File patchFile, const DevicePatch& patch,
                                                        juce::ValueTree poolNode, Report report)
    : file (std::move (patchFile)),
      node (std::move (poolNode)),
      name (juce::String::fromUTF8 (patch.name.c_str())),
      onFailure (std::move (report))
{
    // A patch without a raw block leaves bytes empty, which swap refuses before it touches the
    // file.
    if (patch.rawBlock != nullptr)
        bytes = *patch.rawBlock;
}

bool WritePatchToFileUndoAction::fail (const juce::String& why)
{
    debugLog ("Patch Pool: %s left as it was: %s\n", file.getFullPathName().toRawUTF8(), why.toRawUTF8());
    if (onFailure)
        onFailure (why);
    return false;
}

bool WritePatchToFileUndoAction::swap()
{
    if (bytes.isEmpty())
        return fail ("there is no patch data to write");
    // Without the old bytes an undo could not put them back: nothing is written then.
    juce::MemoryBlock previous;
    const auto read = BoundedFileReader::read (file, BoundedFileReader::patchFileLimit, previous);
    if (read.failed())
        return fail (read.getErrorMessage());
    // bytes must stay unchanged until this returns: one callback writes it, the other compares the
    // temporary file with it.
    const auto written = CheckedFileWriter::write (
        file, [this] (juce::OutputStream& out) { return out.write (bytes.getData(), bytes.getSize()); },
        [this] (const juce::File& temporary) { return PoolFiles::readsBackEqual (temporary, bytes.getData(), bytes.getSize()); });
    if (written.failed())
        return fail (written.getErrorMessage());

    // From here the object describes the opposite step: if the file held A and bytes held B, bytes
    // now holds A for the next call.
    bytes = std::move (previous);
    if (node.isValid())
    {
        const auto previousName = node[nameId].toString();
        // The null undo manager keeps the rename from becoming a step of its own; this action
        // already reverses it.
        node.setProperty (nameId, name, nullptr);
        name = previousName;
    }
    return true;
}
