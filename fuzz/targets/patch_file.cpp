// ".vptc" patch files come from the Patch Pool, from dropped files and from downloads.
#include "FuzzTarget.h"
#include "protocol/patch/DevicePatch.h"
#include "protocol/patch/ChunkHelpers.h"
#include "protocol/patch/PatchBlock.h"

#include <unistd.h>

namespace
{
// A folder of this process's own, removed at exit.
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("strumwell-fuzz-patch-file-" + juce::String ((int) getpid()));
};

const juce::File& scratchFolder()
{
    static const ScratchFolder scratch;
    return scratch.folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& folder = scratchFolder();
    const auto file = folder.getChildFile ("input.vptc");
    // replaceWithData deletes the file for no data: an empty file is made apart.
    const bool written = size > 0 ? file.replaceWithData (data, size) : (file.deleteFile() && file.create().wasOk());
    fuzzCheck (written, "scratch file written");

    DevicePatch patch;
    const bool loaded = loadPatchFile (file, patch);
    fuzzCheck (! loaded || size > 0, "an empty file is no patch");
    DevicePatch reply;
    const bool parsed = parsePatch (juce::MemoryBlock (data, size), reply);
    // A file is read only when its bytes read as a reply would, and as one whole block.
    fuzzCheck (! loaded || parsed, "a loaded file reads as its bytes do");
    fuzzCheck (! loaded || (size >= 8 && readUint32 (data + 4) == size), "a loaded file is as long as its block says");
    fuzzCheck (! loaded || *patch.rawBlock == *reply.rawBlock, "a loaded file keeps all its bytes");

    // Neither a folder nor a missing file is a patch.
    DevicePatch other;
    fuzzCheck (! loadPatchFile (folder, other), "a folder is no patch");
    fuzzCheck (! loadPatchFile (folder.getChildFile ("missing.vptc"), other), "a missing file is no patch");
    return 0;
}
