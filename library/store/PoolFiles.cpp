/*
 * Renames pool files without overwriting and checks that a file on disk is what it should be.
 * Contents are read through BoundedFileReader with a limit, and most failures travel back as a
 * Result whose text callers log or show. readsBackWhole() chooses its test by the traits: parsing
 * as a patch, or a look at the RIFF header.
 */
#include "library/store/PoolFiles.h"

#include "protocol/patch/PatchBlock.h"
#include "protocol/support/BoundedFileReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace
{
// IRs are short; anything beyond this is no copy the pool made.
constexpr size_t irFileLimit = size_t (64) << 20;
} // namespace

namespace PoolFiles
{
juce::Result moveTo (const juce::File& from, const juce::File& to)
{
    // rename() would silently replace an existing target, so this comes first. exists() follows
    // links, so a dangling link has to be asked for separately.
    if (to.exists() || to.isSymbolicLink())
        return juce::Result::fail ("\"" + to.getFullPathName() + "\" already exists");
    if (std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail ("\"" + from.getFullPathName() + "\" could not be moved to \"" + to.getFullPathName()
                                   + "\" (" + juce::String::fromUTF8 (std::strerror (errno)) + ")");
    return juce::Result::ok();
}

bool isRegularFile (const juce::File& file)
{
    // lstat looks at the name itself, so a link to a regular file is refused.
    struct stat info {};
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::Result readsBackEqual (const juce::File& file, const void* data, size_t size)
{
    juce::MemoryBlock bytes;
    // The expected size is also the read limit, so a much larger file is not loaded just to be
    // found different.
    const auto read = BoundedFileReader::read (file, std::max<size_t> (size, 1), bytes);
    if (read.failed())
        return read;
    if (bytes.getSize() != size || (size > 0 && std::memcmp (bytes.getData(), data, size) != 0))
        return juce::Result::fail ("it reads back different from what was written");
    return juce::Result::ok();
}

bool readBytes (const juce::File& file, juce::MemoryBlock& out)
{
    return BoundedFileReader::read (file, irFileLimit, out).wasOk();
}

juce::Result readsBackWhole (const PoolTraits& traits, const juce::File& file)
{
    if (! isRegularFile (file))
        return juce::Result::fail ("not a regular file");
    if (traits.writesBlocks)
    {
        DevicePatch patch;
        return loadPatchFile (file, patch) ? juce::Result::ok() : juce::Result::fail ("does not read as a patch");
    }
    juce::MemoryBlock bytes;
    const auto read = BoundedFileReader::read (file, irFileLimit, bytes);
    if (read.failed())
        return read;
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    // The length test comes first because the comparisons reach up to byte 12.
    if (bytes.getSize() < 12 || std::memcmp (data, "RIFF", 4) != 0 || std::memcmp (data + 8, "WAVE", 4) != 0)
        return juce::Result::fail ("no WAVE header");
    // The RIFF size leaves out its own first 8 bytes: a stated 36 needs a file of 44. The sum is
    // made in 64 bits so that a huge stated size cannot wrap to a small one.
    if ((uint64_t) juce::ByteOrder::littleEndianInt (data + 4) + 8 > bytes.getSize())
        return juce::Result::fail ("shorter than its header states");
    return juce::Result::ok();
}
} // namespace PoolFiles
