/*
 * Turns an effect list into a self-checking file and back, and stores one such file per model id.
 * Saving runs encode and hands the result to the checked writer; loading reads the file under a
 * size limit and lets decode judge it before a byte of the list is returned. No state is held
 * between calls. Failures end in false or an empty optional with a log line, while a file that
 * does not exist is an ordinary, unlogged case.
 */
#include "controller/effects/KeptEffectList.h"

#include "online/Cache.h"
#include "online/ServerConnection.h"
#include "protocol/codec/Crc32.h"
#include "protocol/support/BoundedFileReader.h"
#include "protocol/support/CheckedFileWriter.h"
#include "protocol/support/DebugLog.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr uint8_t magic[4] = { 'S', 'W', 'F', 'L' };
constexpr uint32_t formatVersion = 1;

void putUint32 (uint8_t* at, uint32_t value)
{
    // Low byte first whatever the host's byte order, so 300 (0x12C) is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        at[i] = (uint8_t) (value >> (8 * i));
}

uint32_t getUint32 (const uint8_t* at)
{
    return (uint32_t) at[0] | ((uint32_t) at[1] << 8) | ((uint32_t) at[2] << 16) | ((uint32_t) at[3] << 24);
}

uint32_t checksum (const void* data, size_t size)
{
    return crc32 (static_cast<const uint8_t*> (data), size);
}
} // namespace

juce::MemoryBlock KeptEffectList::encode (const juce::MemoryBlock& list)
{
    juce::MemoryBlock file (headerSize + list.getSize(), true);
    auto* bytes = static_cast<uint8_t*> (file.getData());
    std::memcpy (bytes, magic, 4);
    putUint32 (bytes + 4, formatVersion);
    putUint32 (bytes + 8, (uint32_t) list.getSize());
    putUint32 (bytes + 12, checksum (list.getData(), list.getSize()));
    if (list.getSize() > 0)
        std::memcpy (bytes + headerSize, list.getData(), list.getSize());
    return file;
}

std::optional<juce::MemoryBlock> KeptEffectList::decode (const juce::MemoryBlock& file, std::string& why)
{
    const auto* bytes = static_cast<const uint8_t*> (file.getData());
    const size_t size = file.getSize();
    // The order of the tests matters: the size test keeps memcmp and the header reads inside the
    // block, and size - headerSize below cannot wrap once it has passed. A bare 16-byte header
    // with length 0 is a valid empty list.
    if (size < headerSize || std::memcmp (bytes, magic, 4) != 0)
        why = "not a kept effect list";
    else if (getUint32 (bytes + 4) != formatVersion)
        why = "a format this program does not know";
    else if (getUint32 (bytes + 8) != size - headerSize || size - headerSize > listLimit)
        why = "its length does not match its header";
    else if (getUint32 (bytes + 12) != checksum (bytes + headerSize, size - headerSize))
        why = "its checksum does not match";
    else
        return juce::MemoryBlock (bytes + headerSize, size - headerSize);
    return std::nullopt;
}

juce::File KeptEffectList::fileFor (uint32_t modelId)
{
    char name[32];
    // Padded to eight hex digits, so model 0x1A2B gives FLST_SEQ_00001A2B.kept: 22 characters,
    // which fit the buffer with their terminator.
    std::snprintf (name, sizeof (name), "FLST_SEQ_%08X.kept", (unsigned) modelId);
    const auto folder = ServerConnection::GetDataFolder ((int) Cache::ContentType::AppData) + "EffectLists/";
    return juce::File (juce::String::fromUTF8 (folder.c_str())).getChildFile (name);
}

bool KeptEffectList::save (uint32_t modelId, const juce::MemoryBlock& list)
{
    // The same limit that load and decode apply, so a list accepted here is not refused for its
    // size later. Exactly listLimit bytes still pass.
    if (list.getSize() > listLimit)
    {
        debugLog ("The effect list (%d bytes) is too large to keep\n", (int) list.getSize());
        return false;
    }
    const auto file = encode (list);
    const auto written = CheckedFileWriter::writeData (fileFor (modelId), file.getData(), file.getSize());
    if (written.failed())
        debugLog ("The effect list could not be kept: %s\n", written.getErrorMessage().toRawUTF8());
    return written.wasOk();
}

std::optional<juce::MemoryBlock> KeptEffectList::load (uint32_t modelId)
{
    const auto file = fileFor (modelId);
    if (! file.exists())
        return std::nullopt;
    juce::MemoryBlock bytes;
    // The limit is the largest file save can produce, the header plus a full list.
    const auto read = BoundedFileReader::read (file, headerSize + listLimit, bytes);
    if (read.failed())
    {
        debugLog ("The kept effect list is not used: %s\n", read.getErrorMessage().toRawUTF8());
        return std::nullopt;
    }
    std::string why;
    auto list = decode (bytes, why);
    if (! list.has_value())
        debugLog ("The kept effect list %s is damaged (%s): not used\n", file.getFullPathName().toRawUTF8(), why.c_str());
    return list;
}
