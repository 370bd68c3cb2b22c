#pragma once

#include "protocol/support/CheckedFileWriter.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

// Files by name under the "cache/" sub-folder of three local roots, so that the program can
// work from the last server data when the server cannot be reached. No state of its own.
//
// Writes go through the checked writer (a temporary file in the same folder, renamed over the old
// one): a write that fails reports false and leaves the old file as it was. Reads take regular
// files of at most fileLimit bytes. Names may hold "/" sub-folders;
// an empty name, an absolute one, or one with an empty, "." or ".." part or a backslash never
// leaves its folder: it is refused (GetFile gives an empty juce::File).
class Cache
{
public:
    // Far above any list, picture, backup or firmware the cache holds.
    static constexpr size_t fileLimit = size_t (256) << 20;

    enum class ContentType : int
    {
        AppData = 0,
        PatchBackup = 1,
        SW3Data = 2
    };

    // Returns false when nothing was written. The text file holds UTF-8 and one zero byte.
    static bool Save (std::string name, juce::String& text, ContentType type);
    // An empty block writes nothing (the existing file stays) and returns true.
    static bool Save (std::string name, juce::MemoryBlock& data, ContentType type);
    // The common writer; the callback returns false when one of its writes failed.
    static bool write (std::string name, ContentType type, const CheckedFileWriter::Body& writer);

    // The whole file as text, up to its zero byte; empty when there is no such file.
    static juce::String Load (std::string name, ContentType type);
    // Appends the file's bytes to data; false when there is no such file or it could not be read whole.
    static bool Load (std::string name, juce::MemoryBlock& data, ContentType type);

    static bool Exists (std::string name, ContentType type);

    // Removes what stands under a name whose content was refused: the file, or a folder in a
    // file's place (removed when empty or a link, else renamed aside to "<name>.aside-<time>", so
    // nothing in it is lost). folderOnly leaves a file alone. False when what was to go stays.
    enum class Discarding
    {
        fileOrFolder,
        folderOnly
    };
    static bool Discard (std::string name, ContentType type, Discarding what = Discarding::fileOrFolder);

    // A file in the AppData cache folder for a download under way, named with this process's id
    // and `counter`: never one of the cache's files, and swept as a left-over only once its process is
    // gone. The folder is created; the file is not.
    static juce::File TemporaryDownloadFile (int counter);
    static juce::File GetFile (std::string name, ContentType type);

    // Files of the AppData cache folder (not its sub-folders) whose names begin with prefix; a
    // write's temporary file is never one of them. The first use of a cache folder in a process
    // removes the temporary files that writers which ended early (a crash) left in it.
    static std::vector<juce::File> List (std::string prefix);

    static bool isSafeName (const std::string& name);
};
