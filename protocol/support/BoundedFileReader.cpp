#include "protocol/support/BoundedFileReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::Result refused (const juce::File& file, const juce::String& why)
{
    return juce::Result::fail ("Could not read \"" + file.getFullPathName() + "\": " + why);
}

juce::String describe (int error)
{
    return juce::String::fromUTF8 (std::strerror (error));
}
} // namespace

juce::Result BoundedFileReader::read (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out)
{
    out.reset();
    if (file == juce::File())
        return juce::Result::fail ("Could not read a file without a name");
    // A device is never opened (opening one can have effects of its own); the descriptor is
    // checked again below, in case the name changed in between.
    struct stat named {};
    if (stat (file.getFullPathName().toRawUTF8(), &named) != 0)
        return refused (file, describe (errno));
    if (! S_ISREG (named.st_mode))
        return refused (file, "it is not a regular file");
    // Non-blocking, so that opening a FIFO never waits for a writer.
    const auto fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refused (file, describe (errno));

    struct stat info {};
    auto result = juce::Result::ok();
    if (fstat (fd, &info) != 0)
        result = refused (file, describe (errno));
    else if (! S_ISREG (info.st_mode))
        result = refused (file, "it is not a regular file");
    else if ((unsigned long long) info.st_size > (unsigned long long) maxBytes)
        result = refused (file, "it is larger than " + juce::String ((juce::int64) maxBytes) + " bytes");

    if (result.wasOk())
    {
        // One byte more than the limit allows, to see a file that grew while it was read.
        juce::MemoryBlock bytes ((size_t) info.st_size + 1);
        size_t got = 0;
        for (;;)
        {
            if (got == bytes.getSize())
            {
                if (got > maxBytes)
                    break;
                bytes.setSize (std::min (maxBytes + 1, got * 2 + 4096));
            }
            const auto count = ::read (fd, static_cast<char*> (bytes.getData()) + got, bytes.getSize() - got);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
            {
                result = refused (file, describe (errno));
                break;
            }
            if (count == 0)
                break;
            got += (size_t) count;
        }
        if (result.wasOk() && got > maxBytes)
            result = refused (file, "it grew past " + juce::String ((juce::int64) maxBytes) + " bytes while it was read");
        if (result.wasOk())
        {
            bytes.setSize (got);
            out.swapWith (bytes);
        }
    }
    close (fd);
    return result;
}
