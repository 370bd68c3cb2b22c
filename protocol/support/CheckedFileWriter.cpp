/*
 * Builds the new content in a temporary file beside the target and puts it in place as the last
 * act, so a failure before that leaves only the temporary to remove. The other writing calls all
 * end in the three-argument write(), which gives the body a CheckedStream. The stream keeps its
 * first failure and refuses further work, so the steps after the body can run in a row and the
 * outcome is judged once, after the close. Two mutexes guard the shared state: one the fault hook,
 * the other the set of temporaries in progress, which the sweep consults before it deletes.
 */
#include "protocol/support/CheckedFileWriter.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// temporaryFor builds names with this marker, and isTemporaryName and removeLeftovers take them
// apart again. With another marker, leftovers of earlier runs would no longer be recognised.
const char* const temporaryMarker = ".writing-";

std::mutex hookLock;
std::function<bool (CheckedFileWriter::Step)> faultHook;

// False when the test hook makes this step fail.
bool stepAllowed (CheckedFileWriter::Step step)
{
    std::function<bool (CheckedFileWriter::Step)> hook;
    {
        // The hook is copied under the lock and called outside it, so a hook may call setFaultHook
        // itself without a deadlock.
        std::lock_guard<std::mutex> guard (hookLock);
        hook = faultHook;
    }
    return ! hook || hook (step);
}

// The temporaries this process is writing now: the sweep never takes one of them.
std::mutex liveLock;
// Full path names, exactly as getFullPathName gives them, since the sweep looks its entries up by
// the same text.
std::set<std::string> liveTemporaries;

juce::String describe (int error)
{
    return juce::String::fromUTF8 (std::strerror (error));
}

juce::Result failure (const juce::File& target, const juce::String& what, int error)
{
    // An error of 0 means that no system call is to blame, and the bracketed system text is then
    // left out.
    return juce::Result::fail ("Could not write \"" + target.getFullPathName() + "\": " + what
                               + (error != 0 ? " (" + describe (error) + ")" : juce::String()));
}

// A link is written through: the file it names is replaced, the link stays.
juce::File resolvedTarget (const juce::File& target)
{
    struct stat info {};
    // lstat looks at the link itself, where stat would follow it. A target that does not exist yet
    // fails here and is returned as given.
    if (lstat (target.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
        return target;
    char path[PATH_MAX];
    if (realpath (target.getFullPathName().toRawUTF8(), path) == nullptr)
        return target; // a dangling link: it is replaced by the file
    return juce::File (juce::String::fromUTF8 (path));
}

bool writeAll (int fd, const char* bytes, size_t size, int& error)
{
    // One call may take only part of the bytes: if 60 of 100 are written, the pointer moves on by
    // 60 and the loop asks for the remaining 40.
    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        // No progress without an error counts as an I/O error, or the loop could run forever.
        if (written == 0)
        {
            error = EIO;
            return false;
        }
        bytes += written;
        size -= (size_t) written;
    }
    return true;
}

// An output stream over the temporary's descriptor that keeps the first failure.
class CheckedStream final : public juce::OutputStream
{
public:
    // The descriptor is borrowed: write() opens and closes it. Nothing is drained on destruction,
    // so bytes still in the buffer reach the file only through flush(), setPosition() or a later
    // large write.
    CheckedStream (int descriptor, const juce::File& file) : temporary (file), fd (descriptor) {}

    bool write (const void* data, size_t size) override
    {
        if (failed())
            return false;
        if (! stepAllowed (CheckedFileWriter::Step::write))
            return fail (EIO, "a write failed");
        const auto* bytes = static_cast<const char*> (data);
        // Buffered bytes go out before newer ones can overtake them. With 60000 bytes held, a
        // write of 10000 would exceed 65536, so the 60000 are drained and the 10000 are buffered.
        // A block of 65536 or more skips the buffer, which is empty by then.
        if (buffer.size() + size > bufferSize && ! drain())
            return false;
        if (size >= bufferSize)
        {
            if (! writeAll (fd, bytes, size, error))
                return fail (error, "a write failed");
        }
        else
        {
            buffer.insert (buffer.end(), bytes, bytes + size);
        }
        position += (juce::int64) size;
        // The end is the furthest position written, not the sum of all writes. After 100 bytes, a
        // seek to 4 and a write of 4, the position is 8 and the end stays 100, which is the size
        // write() expects to find on disk.
        end = std::max (end, position);
        return true;
    }

    void flush() override
    {
        if (! failed() && ! stepAllowed (CheckedFileWriter::Step::flush))
            fail (EIO, "the flush failed");
        drain();
    }

    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // The buffered bytes belong at the old offset, so they must be written before the
        // descriptor moves.
        if (failed() || ! drain())
            return false;
        if (lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return fail (errno, "a seek failed");
        position = newPosition;
        return true;
    }

    bool failed() const { return cause.isNotEmpty(); }
    juce::int64 bytesWritten() const { return end; }

    bool fail (int errorNumber, const juce::String& what)
    {
        // Only the first failure is kept, as later ones are mostly its consequences. The cause
        // text is what marks the stream as failed, so it must never be empty; the error number may
        // be 0.
        if (! failed())
        {
            error = errorNumber;
            cause = what;
        }
        return false;
    }

    int error = 0;
    juce::String cause;
    const juce::File temporary;

private:
    bool drain()
    {
        if (failed())
            return false;
        if (! buffer.empty() && ! writeAll (fd, buffer.data(), buffer.size(), error))
            return fail (error, "a write failed");
        buffer.clear();
        return true;
    }

    static constexpr size_t bufferSize = 65536;
    int fd;
    std::vector<char> buffer;
    juce::int64 position = 0, end = 0;
};

void syncFolder (const juce::File& folder)
{
    // A rename changes the folder's entry, not the file's data, so the folder needs its own sync
    // for the new name to outlast a power loss.
    const auto fd = open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync (fd); // best effort: some file systems refuse it
    close (fd);
}

juce::File temporaryFor (const juce::File& target)
{
    // The counter keeps names apart when several threads write the same target. For "a.bin" in
    // process 812 the first name is ".a.bin.writing-812-0". A sibling also shares the target's
    // file system in the usual case, which rename needs.
    static std::atomic<unsigned> counter { 0 };
    return target.getSiblingFile ("." + target.getFileName() + temporaryMarker + juce::String ((int) getpid()) + "-"
                                  + juce::String (counter++));
}

struct LiveTemporary
{
    // Registration lasts as long as this object, so each way out of write(), exceptions included,
    // ends it.
    explicit LiveTemporary (const juce::File& file) : path (file.getFullPathName().toStdString())
    {
        std::lock_guard<std::mutex> guard (liveLock);
        liveTemporaries.insert (path);
    }
    ~LiveTemporary()
    {
        std::lock_guard<std::mutex> guard (liveLock);
        liveTemporaries.erase (path);
    }
    std::string path;
};

// Opens a file for reading without blocking on a FIFO or a device; -1 and errno set otherwise.
int openRegular (const juce::File& file, juce::int64& size)
{
    struct stat named {};
    if (stat (file.getFullPathName().toRawUTF8(), &named) != 0)
        return -1;
    // The type is checked before the open, and again on the descriptor in case the name was given
    // to something else in between. EINVAL stands for "not a regular file" in both places, and
    // copyFile words its message by it.
    if (! S_ISREG (named.st_mode))
    {
        errno = EINVAL;
        return -1;
    }
    const auto fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    const bool statted = fstat (fd, &info) == 0;
    if (! statted || ! S_ISREG (info.st_mode))
    {
        // The error is picked before close, which may overwrite errno.
        const auto error = statted ? EINVAL : errno;
        close (fd);
        errno = error;
        return -1;
    }
    size = (juce::int64) info.st_size;
    return fd;
}

// Reads up to size bytes; the count read, or -1 with errno set.
ssize_t readSome (int fd, char* into, size_t size)
{
    for (;;)
    {
        const auto got = ::read (fd, into, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Compares the two files' bytes; a failed Result names the first difference's kind.
juce::Result sameBytes (const juce::File& source, const juce::File& copy)
{
    // Both files are opened anew by name, so the comparison does not depend on the descriptors
    // used for copying.
    juce::int64 sourceSize = 0, copySize = 0;
    const auto a = openRegular (source, sourceSize);
    if (a < 0)
        return juce::Result::fail ("the source could not be read again (" + describe (errno) + ")");
    const auto b = openRegular (copy, copySize);
    if (b < 0)
    {
        const auto error = errno;
        close (a);
        return juce::Result::fail ("the copy could not be read back (" + describe (error) + ")");
    }
    auto result = juce::Result::ok();
    if (sourceSize != copySize)
        result = juce::Result::fail ("the copy's size differs from the source's");
    std::vector<char> left (65536), right (65536);
    while (result.wasOk())
    {
        const auto gotLeft = readSome (a, left.data(), left.size());
        // The right side is asked for exactly as many bytes as the left gave, so both buffers
        // cover the same range. If the left read failed, the right is not read and errno still
        // tells the left's error.
        const auto gotRight = gotLeft < 0 ? -1 : readSome (b, right.data(), (size_t) gotLeft);
        if (gotLeft < 0 || gotRight < 0)
            result = juce::Result::fail ("reading back failed (" + describe (errno) + ")");
        else if (gotLeft != gotRight || std::memcmp (left.data(), right.data(), (size_t) gotLeft) != 0)
            result = juce::Result::fail ("the copy reads back different from the source");
        else if (gotLeft == 0)
            break;
    }
    close (a);
    close (b);
    return result;
}
} // namespace

void CheckedFileWriter::setFaultHook (std::function<bool (Step)> hook)
{
    std::lock_guard<std::mutex> guard (hookLock);
    faultHook = std::move (hook);
}

juce::Result CheckedFileWriter::write (const juce::File& target, const Body& body)
{
    return write (target, body, {});
}

juce::Result CheckedFileWriter::write (const juce::File& requested, const Body& body, const Check& check)
{
    if (requested == juce::File())
        return juce::Result::fail ("Could not write a file without a name");
    // A folder in the target's place fails at the rename, after the body ran as it would.
    const auto target = resolvedTarget (requested);
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
    {
        auto made = folder.createDirectory();
        // Another writer may have made it, or one of its parents, meanwhile.
        if (made.failed() && ! folder.isDirectory())
            made = folder.createDirectory();
        if (made.failed() && ! folder.isDirectory())
            return failure (target, "its folder could not be made: " + made.getErrorMessage(), 0);
    }

    const auto temporary = temporaryFor (target);
    // Registered before the file exists and released after it was renamed or removed, so a sweep
    // in another thread cannot take it for a leftover.
    const LiveTemporary live (temporary);
    const auto temporaryPath = temporary.getFullPathName();
    const auto removeTemporary = [&temporaryPath] { unlink (temporaryPath.toRawUTF8()); };

    if (! stepAllowed (Step::open))
        return failure (target, "its temporary file could not be made", EIO);
    // O_EXCL makes the open fail if the name is already taken, rather than write into a file that
    // someone else left or placed there.
    const auto fd = open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return failure (target, "its temporary file could not be made", errno);

    // The new file keeps the old one's permissions.
    struct stat old {};
    if (stat (target.getFullPathName().toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode))
        fchmod (fd, old.st_mode & 07777);

    CheckedStream stream (fd, temporary);
    bool bodyOk = true;
    try
    {
        bodyOk = body ? body (stream) : true;
    }
    catch (...)
    {
        // The descriptor is a plain int that nothing closes by itself, so an exception has to
        // close it here before it travels on.
        close (fd);
        removeTemporary();
        throw;
    }
    if (! stream.failed())
        stream.flush();
    // A failure of the stream comes first, since it carries the system's error. This text is for a
    // body that returned false though its writes went well.
    if (! bodyOk && ! stream.failed())
        stream.fail (0, "its content could not be made");

    struct stat written {};
    // This must follow the flush: before it, buffered bytes are counted in bytesWritten but are
    // not yet in the file.
    if (! stream.failed() && (fstat (fd, &written) != 0 || (juce::int64) written.st_size != stream.bytesWritten()))
        stream.fail (EIO, "the file's size differs from the bytes written (a short write)");
    // The data is synced before the rename, otherwise a crash could leave the target's name on a
    // file whose content never reached the disk.
    if (! stream.failed() && (! stepAllowed (Step::sync) || fsync (fd) != 0))
        stream.fail (errno != 0 ? errno : EIO, "it could not be synced to the disk");
    // The close stands first in the condition so that it runs after a failure too. Its own error
    // is reported only if nothing failed earlier.
    if (close (fd) != 0 && ! stream.failed())
        stream.fail (errno, "its temporary file could not be closed");
    if (stream.failed())
    {
        const auto error = stream.error;
        removeTemporary();
        return failure (target, stream.cause, error);
    }

    // The descriptor is closed by now, and the check opens the file by its name. The target is
    // still the old one here.
    if (check)
    {
        auto checked = juce::Result::ok();
        try
        {
            checked = check (temporary);
        }
        catch (...)
        {
            removeTemporary();
            throw;
        }
        if (checked.failed())
        {
            removeTemporary();
            return failure (target, checked.getErrorMessage(), 0);
        }
    }

    if (! stepAllowed (Step::rename))
    {
        removeTemporary();
        return failure (target, "the new file could not be put in place", EIO);
    }
    if (rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        // Saved first, because the unlink in removeTemporary may change errno.
        const auto error = errno;
        removeTemporary();
        return failure (target, "the new file could not be put in place", error);
    }
    syncFolder (folder);
    return juce::Result::ok();
}

juce::Result CheckedFileWriter::writeData (const juce::File& target, const void* data, size_t size)
{
    // An empty write does not touch the data pointer, so it may be null when size is 0; the result
    // is an empty file.
    return write (target, [data, size] (juce::OutputStream& out) { return size == 0 || out.write (data, size); });
}

juce::Result CheckedFileWriter::writeText (const juce::File& target, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return writeData (target, utf8, std::strlen (utf8));
}

juce::Result CheckedFileWriter::copyFile (const juce::File& source, const juce::File& target)
{
    juce::int64 size = 0;
    const auto in = openRegular (source, size);
    // The source is opened before write() is called, so an unreadable source makes no temporary
    // and no folder.
    if (in < 0)
        return juce::Result::fail ("Could not copy \"" + source.getFullPathName() + "\": "
                                   + (errno == EINVAL ? juce::String ("it is not a regular file") : describe (errno)));
    int readError = 0;
    const auto result = write (
        target,
        [in, &readError] (juce::OutputStream& out) {
            std::vector<char> chunk (65536);
            for (;;)
            {
                const auto got = readSome (in, chunk.data(), chunk.size());
                if (got < 0)
                {
                    readError = errno;
                    return false;
                }
                if (got == 0)
                    return true;
                if (! out.write (chunk.data(), (size_t) got))
                    return false;
            }
        },
        [&source] (const juce::File& temporary) { return sameBytes (source, temporary); });
    close (in);
    // The body's false return only makes write() say that the content could not be made. When the
    // cause was reading, that message is replaced by one that names the source.
    if (readError != 0)
        return juce::Result::fail ("Could not copy \"" + source.getFullPathName() + "\": " + describe (readError));
    return result;
}

juce::File CheckedFileWriter::temporaryFileOf (const juce::OutputStream& stream)
{
    const auto* checked = dynamic_cast<const CheckedStream*> (&stream);
    return checked != nullptr ? checked->temporary : juce::File();
}

bool CheckedFileWriter::isTemporaryName (const juce::String& fileName)
{
    if (! fileName.startsWithChar ('.'))
        return false;
    // The last marker counts, as the target's own name may contain one too.
    const auto at = fileName.lastIndexOf (temporaryMarker);
    // Besides "not found" (-1), this refuses a name with nothing between the leading dot and the
    // marker. ".a.writing-12-3" has the marker at 2 and passes; "..writing-12-3" has it at 1 and
    // does not.
    if (at <= 1)
        return false;
    const auto suffix = fileName.substring (at + (int) std::strlen (temporaryMarker));
    const auto pid = suffix.upToFirstOccurrenceOf ("-", false, false);
    // Without a dash this is empty, so "12" is refused. "12-3-4" gives "3-4", whose dash fails the
    // digit test.
    const auto count = suffix.fromFirstOccurrenceOf ("-", false, false);
    return pid.isNotEmpty() && count.isNotEmpty() && pid.containsOnly ("0123456789") && count.containsOnly ("0123456789");
}

int CheckedFileWriter::removeLeftovers (const juce::File& folder)
{
    int removed = 0;
    if (! folder.isDirectory())
        return removed;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        const auto name = file.getFileName();
        if (! isTemporaryName (name))
            continue;
        const auto suffix = name.substring (name.lastIndexOf (temporaryMarker) + (int) std::strlen (temporaryMarker));
        const auto owner = (pid_t) suffix.upToFirstOccurrenceOf ("-", false, false).getLargeIntValue();
        // Signal 0 delivers nothing and only asks whether the process exists. Just ESRCH proves it
        // gone; a refusal for lack of permission means it is alive, and its file stays. Values of
        // 0 and below are kept from kill, where they would address process groups.
        bool gone = owner <= 0 || (kill (owner, 0) != 0 && errno == ESRCH);
        if (owner == getpid())
        {
            // This process: left over only when no write of ours is under way on it (the pid of
            // a crashed earlier run, reused).
            std::lock_guard<std::mutex> guard (liveLock);
            gone = liveTemporaries.count (file.getFullPathName().toStdString()) == 0;
        }
        if (gone && unlink (file.getFullPathName().toRawUTF8()) == 0)
            ++removed;
    }
    return removed;
}
