#include "online/Cache.h"

#include "online/ServerConnection.h"
#include "online/ServerConstants.h"
#include "online/Utf8Text.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/DebugLog.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <fcntl.h>
#include <set>
#include <signal.h>
#include <tuple>
#include <type_traits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// What marks a write's temporary file: "." + name + marker + pid + "-" + counter.
const char* const temporaryMarker = ".cachetmp-";

juce::File folderFor (Cache::ContentType type)
{
    return juce::File (juce::String::fromUTF8 ((ServerConnection::GetDataFolder ((int) type) + cacheFolderName).c_str()));
}

bool isTemporaryName (const juce::String& fileName)
{
    return fileName.startsWithChar ('.') && fileName.contains (temporaryMarker);
}

// Distinct per process and per call, so concurrent writers of one name never share a temporary file.
juce::File temporarySibling (const juce::File& target)
{
    static std::atomic<unsigned> counter { 0 };
    const auto suffix = juce::String (temporaryMarker) + juce::String ((int) getpid()) + "-" + juce::String (counter++);
    return target.getSiblingFile ("." + target.getFileName() + suffix);
}

// A temporary file whose writer is gone: a process that ended (a crash) before its rename.
bool isLeftOver (const juce::String& fileName)
{
    const auto pid = fileName.fromFirstOccurrenceOf (temporaryMarker, false, false).upToFirstOccurrenceOf ("-", false, false);
    if (! pid.containsOnly ("0123456789") || pid.isEmpty())
        return true;
    const auto owner = (pid_t) pid.getLargeIntValue();
    if (owner == getpid())
        return false; // a write of this process, under way
    return owner <= 0 || (kill (owner, 0) != 0 && errno == ESRCH);
}

// Removes what crashed writes left in a cache folder, the first time this process uses that
// folder (a folder made anew counts as a new one: a deleted folder's inode number is soon
// given to the next new one, so its birth time is part of what identifies it).
void removeLeftoversOnce (const juce::File& folder)
{
    struct statx info {};
    if (statx (AT_FDCWD, folder.getFullPathName().toRawUTF8(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0
        || ! S_ISDIR (info.stx_mode))
        return;
    const bool hasBirth = (info.stx_mask & STATX_BTIME) != 0;
    const auto key = std::make_tuple (info.stx_dev_major, info.stx_dev_minor, info.stx_ino,
                                      hasBirth ? info.stx_btime.tv_sec : 0, hasBirth ? info.stx_btime.tv_nsec : 0u);
    static std::mutex lock;
    static std::set<std::remove_const_t<decltype (key)>> swept;
    std::lock_guard<std::mutex> guard (lock);
    if (! swept.insert (key).second)
        return;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        if (isTemporaryName (name) && isLeftOver (name))
        {
            debugLog ("Cache: removed the left-over %s\n", entry.getFile().getFullPathName().toRawUTF8());
            entry.getFile().deleteFile();
        }
    }
}
} // namespace

bool Cache::isSafeName (const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find ('\\') != std::string::npos
        || name.find ('\0') != std::string::npos)
        return false;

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
    if (! isSafeName (name))
        return {};
    const auto folder = folderFor (type);
    removeLeftoversOnce (folder);
    return folder.getChildFile (juce::String::fromUTF8 (name.c_str()));
}

bool Cache::write (std::string name, ContentType type, const std::function<bool (juce::FileOutputStream*)>& writer)
{
    const auto target = GetFile (name, type);
    if (target == juce::File())
    {
        debugLog ("Cache: refused the name \"%s\"\n", name.c_str());
        return false;
    }
    if (target.isDirectory() || ! AppUtils::EnsureFolder (target.getParentDirectory()))
        return false;

    const auto temporary = temporarySibling (target);
    bool written = false;
    {
        juce::FileOutputStream out (temporary, 32768);
        if (out.openedOk())
        {
            written = writer (&out);
            out.flush();
            written = written && out.getStatus().wasOk() && temporary.getSize() == out.getPosition();
        }
    }

    std::error_code error;
    if (written)
        std::filesystem::rename (temporary.getFullPathName().toStdString(), target.getFullPathName().toStdString(), error);
    if (! written || error)
    {
        temporary.deleteFile();
        debugLog ("Cache: could not write \"%s\"\n", name.c_str());
        return false;
    }
    return true;
}

bool Cache::Save (std::string name, juce::String& text, ContentType type)
{
    return write (std::move (name), type, [&text] (juce::FileOutputStream* out) { return out->writeString (text); });
}

bool Cache::Save (std::string name, juce::MemoryBlock& data, ContentType type)
{
    if (data.isEmpty())
        return true;
    return write (std::move (name), type, [&data] (juce::FileOutputStream* out) {
        return out->write (data.getData(), data.getSize());
    });
}

juce::String Cache::Load (std::string name, ContentType type)
{
    const auto file = GetFile (std::move (name), type);
    if (! file.existsAsFile())
        return {};
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    // The text ends at the zero byte that Save wrote.
    return decodeUtf8Text (bytes.getData(), bytes.getSize());
}

bool Cache::Load (std::string name, juce::MemoryBlock& data, ContentType type)
{
    const auto file = GetFile (std::move (name), type);
    if (! file.existsAsFile())
        return false;
    return file.loadFileAsData (data);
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
        if (fileName.compare (0, prefix.size(), prefix) == 0)
            found.push_back (entry.getFile());
    }
    return found;
}
