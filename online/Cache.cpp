/*
 * Maps names to files in the cache folders and reads, writes, lists and discards them there.
 * GetFile is the gate for calls that take a name: it answers an unsafe one with an empty
 * juce::File, and sweeps the folder for left-overs before it gives a path. Both Save overloads go
 * through write, and the text Load goes through the block Load. The state shared between calls is
 * the set of folders already swept, kept under a mutex. File names that mark temporary files are
 * refused by isSafeName and skipped by List, so a write or download under way does not pass for
 * cache content.
 */
#include "online/Cache.h"

#include "online/ServerConnection.h"
#include "online/ServerConstants.h"
#include "online/Utf8Text.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/BoundedFileReader.h"
#include "protocol/support/CheckedFileWriter.h"
#include "protocol/support/DebugLog.h"

#include <cerrno>
#include <mutex>
#include <fcntl.h>
#include <set>
#include <vector>
#include <signal.h>
#include <tuple>
#include <type_traits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// What marked the temporary files of the cache's own writer before it used the common one;
// such files are left-overs to sweep, like the common writer's.
const char* const olderTemporaryMarker = ".cachetmp-";
// What marks a download under way (".download-<pid>-dl<counter>").
const char* const downloadMarker = ".download-";

juce::File folderFor (Cache::ContentType type)
{
    return juce::File (juce::String::fromUTF8 ((ServerConnection::GetDataFolder ((int) type) + cacheFolderName).c_str()));
}

bool isOlderTemporaryName (const juce::String& fileName)
{
    return fileName.startsWithChar ('.') && fileName.contains (olderTemporaryMarker);
}

bool isDownloadName (const juce::String& fileName)
{
    return fileName.startsWith (downloadMarker);
}

bool isTemporaryName (const juce::String& fileName)
{
    return CheckedFileWriter::isTemporaryName (fileName) || isOlderTemporaryName (fileName) || isDownloadName (fileName);
}

// An older temporary file whose writer is gone: a process that ended (a crash) before its rename.
bool isOlderLeftOver (const juce::String& fileName, const char* marker)
{
    // In ".download-1234-dl7" the text between the marker and the next "-" is "1234", the id of
    // the process that made the file. A name without such a number has no owner to ask about and
    // counts as left over.
    const auto pid = fileName.fromFirstOccurrenceOf (marker, false, false).upToFirstOccurrenceOf ("-", false, false);
    if (! pid.containsOnly ("0123456789") || pid.isEmpty())
        return true;
    const auto owner = (pid_t) pid.getLargeIntValue();
    // Signal 0 sends nothing and just tests whether the process exists. ESRCH means it is gone;
    // EPERM would mean it runs under another user, so the file stays. Ids of 0 or below are
    // settled before kill, which would take them for process groups.
    return owner != getpid() && (owner <= 0 || (kill (owner, 0) != 0 && errno == ESRCH));
}

// Removes what crashed writes left in a cache folder and its sub-folders, the first time this
// process uses that folder (a folder made anew counts as a new one: a deleted folder's inode
// number is soon given to the next new one, so its birth time is part of what identifies it).
void removeLeftoversOnce (const juce::File& folder)
{
    struct statx info {};
    // A folder that does not exist yet is not recorded as swept, so a later call looks at it
    // again.
    if (statx (AT_FDCWD, folder.getFullPathName().toRawUTF8(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0
        || ! S_ISDIR (info.stx_mode))
        return;
    // Where the file system reports no birth time the key gets zeros, and device and inode alone
    // identify the folder.
    const bool hasBirth = (info.stx_mask & STATX_BTIME) != 0;
    const auto key = std::make_tuple (info.stx_dev_major, info.stx_dev_minor, info.stx_ino,
                                      hasBirth ? info.stx_btime.tv_sec : 0, hasBirth ? info.stx_btime.tv_nsec : 0u);
    static std::mutex lock;
    static std::set<std::remove_const_t<decltype (key)>> swept;
    // Held until the sweep ends, so a second thread asking for the same folder waits instead of
    // using it half swept.
    std::lock_guard<std::mutex> guard (lock);
    if (! swept.insert (key).second)
        return;
    std::vector<juce::File> folders { folder };
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findDirectories))
        folders.push_back (entry.getFile());
    for (const auto& each : folders)
    {
        if (const auto removed = CheckedFileWriter::removeLeftovers (each); removed > 0)
            debugLog ("Cache: removed %d left-over files in %s\n", removed, each.getFullPathName().toRawUTF8());
        // The pattern takes dot files, as both kinds of name tested below begin with a dot.
        for (const auto& entry : juce::RangedDirectoryIterator (each, false, ".*", juce::File::findFiles))
        {
            const auto name = entry.getFile().getFileName();
            const bool older = isOlderTemporaryName (name) && isOlderLeftOver (name, olderTemporaryMarker);
            if (older || (isDownloadName (name) && isOlderLeftOver (name, downloadMarker)))
            {
                debugLog ("Cache: removed the left-over %s\n", entry.getFile().getFullPathName().toRawUTF8());
                entry.getFile().deleteFile();
            }
        }
    }
}
} // namespace

bool Cache::isSafeName (const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find ('\\') != std::string::npos
        || name.find ('\0') != std::string::npos)
        return false;

    // "icons/a.svg" gives the part "icons", then "a.svg" from index 6, and passes. "a//b" and "a/"
    // each yield an empty part and are refused.
    size_t start = 0;
    for (;;)
    {
        const auto end = name.find ('/', start);
        const auto part = name.substr (start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string::npos)
            return ! isTemporaryName (juce::String::fromUTF8 (part.c_str())); // never taken for a write's own file
        start = end + 1;
    }
}

juce::File Cache::GetFile (std::string name, ContentType type)
{
    // An empty juce::File does not exist on disk, so Load and Exists answer false for a refused
    // name without a check of their own.
    if (! isSafeName (name))
        return {};
    const auto folder = folderFor (type);
    removeLeftoversOnce (folder);
    return folder.getChildFile (juce::String::fromUTF8 (name.c_str()));
}

bool Cache::write (std::string name, ContentType type, const CheckedFileWriter::Body& writer)
{
    const auto target = GetFile (name, type);
    if (target == juce::File())
    {
        debugLog ("Cache: refused the name \"%s\"\n", name.c_str());
        return false;
    }
    // A folder under the target's name is not replaced by a file; Discard is the way to clear it.
    // The parent is made here, so a name with sub-folders works on first use.
    if (target.isDirectory() || ! AppUtils::EnsureFolder (target.getParentDirectory()))
        return false;
    const auto written = CheckedFileWriter::write (target, writer);
    if (written.failed())
    {
        debugLog ("Cache: %s\n", written.getErrorMessage().toRawUTF8());
        return false;
    }
    return true;
}

bool Cache::Save (std::string name, juce::String& text, ContentType type)
{
    return write (std::move (name), type, [&text] (juce::OutputStream& out) { return out.writeString (text); });
}

bool Cache::Save (std::string name, juce::MemoryBlock& data, ContentType type)
{
    if (data.isEmpty())
        return true;
    return write (std::move (name), type, [&data] (juce::OutputStream& out) {
        return out.write (data.getData(), data.getSize());
    });
}

juce::String Cache::Load (std::string name, ContentType type)
{
    juce::MemoryBlock bytes;
    // An empty result can mean a missing file, a failed read or an empty text; the block overload
    // tells failure apart.
    if (! Load (std::move (name), bytes, type))
        return {};
    // The text ends at the zero byte that Save wrote.
    return decodeUtf8Text (bytes.getData(), bytes.getSize());
}

bool Cache::Load (std::string name, juce::MemoryBlock& data, ContentType type)
{
    const auto file = GetFile (std::move (name), type);
    if (! file.existsAsFile())
        return false;
    // Reading into a local block first leaves the caller's data untouched when the read fails.
    juce::MemoryBlock bytes;
    const auto read = BoundedFileReader::read (file, fileLimit, bytes);
    if (read.failed())
    {
        debugLog ("Cache: %s\n", read.getErrorMessage().toRawUTF8());
        return false;
    }
    data.append (bytes.getData(), bytes.getSize());
    return true;
}

bool Cache::Exists (std::string name, ContentType type)
{
    return GetFile (std::move (name), type).existsAsFile();
}

std::vector<juce::File> Cache::List (std::string prefix)
{
    std::vector<juce::File> found;
    const auto folder = folderFor (ContentType::AppData);
    if (! folder.isDirectory())
        return found;
    removeLeftoversOnce (folder);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto fileName = entry.getFile().getFileName().toStdString();
        // A write under way is no file of the cache yet.
        if (isTemporaryName (entry.getFile().getFileName()))
            continue;
        // The comparison is by bytes and so minds case. An empty prefix matches any name; a name
        // shorter than prefix does not match.
        if (fileName.compare (0, prefix.size(), prefix) == 0)
            found.push_back (entry.getFile());
    }
    return found;
}

bool Cache::Discard (std::string name, ContentType type, Discarding what)
{
    const auto file = GetFile (name, type);
    if (file == juce::File())
        return false;
    if (! file.isDirectory())
        return what == Discarding::folderOnly || file.deleteFile();
    // isDirectory follows links, so a link to a folder gets this far.
    if (file.isSymbolicLink())
        return file.deleteFile(); // the link goes, never what it leads to
    if (file.deleteFile()) // only an empty folder goes
    {
        debugLog ("Cache: removed the folder that stood in place of %s\n", name.c_str());
        return true;
    }
    // A sibling keeps the move inside the same parent folder: "list" moved at time 5000 becomes
    // "list.aside-5000".
    const auto aside = file.getSiblingFile (file.getFileName() + ".aside-" + juce::String (juce::Time::currentTimeMillis()));
    if (! file.moveFileTo (aside))
    {
        debugLog ("Cache: a folder stands in place of %s and cannot be moved aside\n", name.c_str());
        return false;
    }
    debugLog ("Cache: moved the folder that stood in place of %s aside to %s\n", name.c_str(),
              aside.getFullPathName().toRawUTF8());
    return true;
}

juce::File Cache::TemporaryDownloadFile (int counter)
{
    const auto folder = folderFor (ContentType::AppData);
    AppUtils::EnsureFolder (folder);
    // The folder must exist by now, since the sweep passes over a missing one.
    removeLeftoversOnce (folder);
    // Process 1234 with counter 7 gets ".download-1234-dl7", the form isOlderLeftOver reads the id
    // back from. Downloads running at once need different counters, or they share one path.
    return folder.getChildFile (juce::String (downloadMarker) + juce::String ((int) getpid()) + "-dl" + juce::String (counter));
}
