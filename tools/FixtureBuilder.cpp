/*
 * Builds the fixture server's tree from scratch and stops at the first failure, whose text goes up
 * to the caller; an empty text means success. build clears the output, copies the static files,
 * then turns each archive definition into bytes in memory, spoils them if the definition asks for
 * that, and writes them; the other fixture writers run last. The spoiling steps edit finished
 * bytes at fixed header offsets of the zip format, so they need a whole archive.
 */
#include "FixtureBuilder.h"

#include "FixtureEmulations.h"
#include "FixtureLibrary.h"
#include "FixtureModelPictures.h"
#include "FixtureModules.h"

#include "support/PatchBlockBuilder.h"

namespace
{
const char* const errorPage = "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>"
                              "<body><h1>Not Found</h1><p>The requested file was not found.</p></body></html>\n";

// Reads byte by byte, lowest first, as zip headers store numbers, whatever the byte order or
// alignment of the host. The caller has to make sure that four bytes are there.
uint32_t readU32 (const juce::MemoryBlock& block, size_t offset)
{
    const auto* p = static_cast<const uint8_t*> (block.getData()) + offset;
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

void writeU32 (juce::MemoryBlock& block, size_t offset, uint32_t value)
{
    auto* p = static_cast<uint8_t*> (block.getData()) + offset;
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t) (value >> (8 * i));
}

uint16_t readU16 (const juce::MemoryBlock& block, size_t offset)
{
    const auto* p = static_cast<const uint8_t*> (block.getData()) + offset;
    return (uint16_t) (p[0] | (p[1] << 8));
}
} // namespace

FixtureBuilder::FixtureBuilder (juce::File definitionsFolder, juce::File outputFolder)
    : definitions (std::move (definitionsFolder)), output (std::move (outputFolder))
{
}

juce::String FixtureBuilder::build()
{
    if (output.exists() && ! output.deleteRecursively())
        return "cannot clear " + output.getFullPathName();
    if (auto error = copyStaticFiles(); error.isNotEmpty())
        return error;

    const auto archivesFile = definitions.getChildFile ("archives.json");
    juce::var root;
    const auto parsed = juce::JSON::parse (archivesFile.loadFileAsString(), root);
    if (parsed.failed() || root.getProperty ("archives", {}).getArray() == nullptr)
        return "cannot read " + archivesFile.getFullPathName() + ": " + parsed.getErrorMessage();

    for (const auto& definition : *root.getProperty ("archives", {}).getArray())
        if (auto error = buildArchive (definition); error.isNotEmpty())
            return error;
    if (auto error = FixtureModules::write (definitions, output); error.isNotEmpty())
        return error;
    if (auto error = FixtureEmulations::write (definitions, output); error.isNotEmpty())
        return error;
    if (auto error = FixtureModelPictures::write (output); error.isNotEmpty())
        return error;
    // Goes beside the output folder, so the clearing above leaves it alone.
    return FixtureLibrary::write (definitions, output.getSiblingFile ("library"));
}

juce::String FixtureBuilder::copyStaticFiles()
{
    const auto source = definitions.getChildFile ("server");
    if (! source.isDirectory())
        return "no folder " + source.getFullPathName();
    if (! source.copyDirectoryTo (output))
        return "cannot copy " + source.getFullPathName() + " to " + output.getFullPathName();
    return {};
}

// Picks the first kind the entry names: a patch block, a repeated text, or else pseudo-random
// bytes of the given size, which is zero by default and so makes an empty entry.
juce::MemoryBlock FixtureBuilder::entryContent (const juce::var& entry)
{
    juce::MemoryOutputStream out;
    if (entry.hasProperty ("patch"))
        return strumwell::test::PatchBlockBuilder::standard().name (entry["patch"].toString().toStdString()).build();
    if (entry.hasProperty ("text"))
    {
        const auto text = entry.getProperty ("text", {}).toString();
        const int repeat = std::max (1, (int) entry.getProperty ("repeat", 1));
        for (int i = 0; i < repeat; ++i)
            out.writeText (text, false, false, nullptr);
    }
    else
    {
        // Deterministic bytes, so the tree is the same on every build.
        auto state = (uint32_t) (int) entry.getProperty ("seed", 1) * 2654435761u + 1u;
        const int size = (int) entry.getProperty ("size", 0);
        for (int i = 0; i < size; ++i)
        {
            // A xorshift generator, which would stay at zero for ever if it started there; the
            // added 1 above lets seed 0 start from 1. That state then becomes 0x42021 and yields
            // the byte 0x21.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            out.writeByte ((char) (state & 0xFF));
        }
    }
    return out.getMemoryBlock();
}

juce::MemoryBlock FixtureBuilder::zipOf (const juce::Array<juce::var>& entries)
{
    juce::ZipFile::Builder builder;
    // A fixed time stamp, since the current time would change the archive's bytes from build to
    // build. The month counts from 0.
    const juce::Time fixedTime (2024, 0, 1, 12, 0);
    for (const auto& entry : entries)
    {
        const auto content = entryContent (entry);
        const int level = (bool) entry.getProperty ("store", false) ? 0 : 9;
        // The stream gets its own copy of the content (true), because the builder reads it only in
        // writeToStream, after content has gone out of scope.
        builder.addEntry (new juce::MemoryInputStream (content, true), level, entry.getProperty ("name", {}).toString(), fixedTime);
    }
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

// Raises the uncompressed size that the local and central headers state for every entry.
bool FixtureBuilder::patchDeclaredSizes (juce::MemoryBlock& zip, int delta)
{
    bool patched = false;
    // 46 bytes is the fixed part of a central header; local headers take 30 and have a central one
    // behind them, so this bound reaches them as well.
    for (size_t i = 0; i + 46 <= zip.getSize(); ++i)
    {
        const auto signature = readU32 (zip, i);
        // A negative delta works through unsigned wrap-around: 100 with -10 becomes 90.
        if (signature == 0x04034b50 && i + 30 <= zip.getSize())
            writeU32 (zip, i + 22, readU32 (zip, i + 22) + (uint32_t) delta);
        else if (signature == 0x02014b50)
        {
            writeU32 (zip, i + 24, readU32 (zip, i + 24) + (uint32_t) delta);
            patched = true;
        }
    }
    return patched;
}

// Overwrites the middle third of the first entry's compressed data, leaving the headers intact.
bool FixtureBuilder::damageCompressedData (juce::MemoryBlock& zip)
{
    if (zip.getSize() < 30 || readU32 (zip, 0) != 0x04034b50)
        return false;
    // The data follows the 30 fixed bytes, the name and the extra field: a five-letter name and no
    // extra field put it at 35.
    const size_t dataStart = 30 + (size_t) readU16 (zip, 26) + (size_t) readU16 (zip, 28);
    const size_t compressedSize = readU32 (zip, 18);
    if (compressedSize < 9 || dataStart + compressedSize > zip.getSize())
        return false;
    auto* data = static_cast<uint8_t*> (zip.getData()) + dataStart;
    // For 90 compressed bytes this covers 30 to 59. The minimum of 9 above leaves at least three
    // bytes to overwrite.
    for (size_t i = compressedSize / 3; i < 2 * compressedSize / 3; ++i)
        data[i] = 0xFF;
    return true;
}

// Changes the CRC-32 that the local and central headers store for every entry; the data stays
// as it is, so it still inflates to the stated size.
bool FixtureBuilder::damageStoredCrc (juce::MemoryBlock& zip)
{
    bool patched = false;
    for (size_t i = 0; i + 46 <= zip.getSize(); ++i)
    {
        const auto signature = readU32 (zip, i);
        // Exclusive or with a nonzero value always gives a different CRC, and both headers get the
        // same change so that they still agree.
        if (signature == 0x04034b50 && i + 30 <= zip.getSize())
            writeU32 (zip, i + 14, readU32 (zip, i + 14) ^ 0x00A5A5A5u);
        else if (signature == 0x02014b50)
        {
            writeU32 (zip, i + 16, readU32 (zip, i + 16) ^ 0x00A5A5A5u);
            patched = true;
        }
    }
    return patched;
}

juce::String FixtureBuilder::buildArchive (const juce::var& definition)
{
    const auto path = definition.getProperty ("path", {}).toString();
    const auto target = output.getChildFile (path);
    // A path such as "../x" resolves outside the output and is refused, as is an empty one.
    if (path.isEmpty() || ! target.isAChildOf (output))
        return "bad archive path \"" + path + "\"";

    juce::MemoryBlock zip;
    if ((bool) definition.getProperty ("html", false))
        zip.append (errorPage, strlen (errorPage));
    else
    {
        const auto* entries = definition.getProperty ("entries", {}).getArray();
        if (entries == nullptr)
            return path + ": no entries";
        zip = zipOf (*entries);
    }

    if (const int delta = (int) definition.getProperty ("declaredSizeDelta", 0); delta != 0 && ! patchDeclaredSizes (zip, delta))
        return path + ": cannot patch the sizes";
    if ((bool) definition.getProperty ("damageData", false) && ! damageCompressedData (zip))
        return path + ": cannot damage the data";
    if ((bool) definition.getProperty ("damageCrc", false) && ! damageStoredCrc (zip))
        return path + ": cannot damage the checksum";
    // Comes last because the central directory sits at the end of a zip: cut earlier, it could be
    // gone when the steps above look for it. A value of 0, or one not below the size, cuts
    // nothing.
    if (const int keep = (int) definition.getProperty ("truncate", 0); keep > 0 && (size_t) keep < zip.getSize())
        zip.setSize ((size_t) keep);

    if (! target.getParentDirectory().createDirectory() || ! target.replaceWithData (zip.getData(), zip.getSize()))
        return "cannot write " + target.getFullPathName();
    return {};
}
