/*
 * Puts an IR file on the device and names its slot. A load first sends a start command, then
 * writes the file as "SOURCE.WAV", and shares its last stage with renaming: one command carrying
 * slot and name, the matching update of the local records, and a flush. Standard exceptions from
 * these commands are logged and come back as false.
 */
#include "controller/core/SW.h"

#include "protocol/support/DebugLog.h"

namespace
{
constexpr int64_t startIrLoadId = 0xF00021;
constexpr int64_t analyzeIrId = 0xF00027;
constexpr int64_t ffsFlushId = 0x6009;
constexpr uint32_t firstIrEffectId = 0x1B000010;
constexpr size_t maxIrBytes = 81920;
constexpr size_t irNameLength = 9;
} // namespace

bool SW::loadIrFile (int slot, const juce::File& file, std::string name)
{
    // "FFS Write" carries one transfer's state: no other file write may run meanwhile.
    std::lock_guard<std::mutex> writing (fileWriteLock);
    try
    {
        CommandRequest start;
        start.id = startIrLoadId;
        execute (start);

        auto stream = file.createInputStream();
        if (stream == nullptr)
        {
            debugLog ("Error: Invalid IR file\n");
            return false;
        }
        auto block = std::make_shared<juce::MemoryBlock>();
        const auto length = stream->getTotalLength();
        // A negative length means the stream cannot tell its size, so it is read up to the limit.
        // Longer files are cut at 81920 bytes, and an empty one is refused below.
        const size_t wanted = length < 0 ? maxIrBytes : std::min<size_t> ((size_t) length, maxIrBytes);
        if (wanted == 0 || stream->readIntoMemoryBlock (*block, (ssize_t) wanted) == 0)
        {
            debugLog ("Error: Unable to read IR file [%s] into memory\n", file.getFullPathName().toRawUTF8());
            return false;
        }
        // Releases the local file before the long transfer begins.
        stream.reset();

        // A write that fails leaves no partial "SOURCE.WAV" behind.
        if (! writeWholeFile ("SOURCE.WAV", std::move (block), 0))
            return false; // out of space
        return analyzeIr ((unsigned) slot, std::move (name));
    }
    catch (const std::exception& e)
    {
        debugLog ("Error loading IR file: %s\n", e.what());
        return false;
    }
}

bool SW::renameIr (unsigned slot, std::string name)
{
    return analyzeIr (slot, std::move (name));
}

bool SW::analyzeIr (unsigned slot, std::string name)
{
    // A byte above 0x7F cannot travel inside a SysEx message.
    for (char c : name)
        if ((unsigned char) c > 0x7F)
            return false;
    if (name.size() > irNameLength)
        name.resize (irNameLength);

    try
    {
        CommandRequest analyze;
        analyze.id = analyzeIrId;
        analyze.timeoutMs = 30000;
        // The slot travels as two 7-bit halves, low one first: slot 200 becomes 72 and 1. The name
        // then fills exactly nine bytes, padded with zeros.
        analyze.payload = { (uint8_t) (slot & 0x7F), (uint8_t) ((slot >> 7) & 0x7F) };
        for (size_t i = 0; i < irNameLength; ++i)
            analyze.payload.push_back (i < name.size() ? (uint8_t) name[i] : (uint8_t) 0);
        executeChecked (analyze);

        {
            // Reached only once the device has accepted the command, as executeChecked throws
            // otherwise. The effect's id is the base plus the slot: slot 3 gives 0x1B000013.
            std::lock_guard<std::recursive_mutex> guard (dataLock);
            if (slot < deviceData.irSlots.size())
                deviceData.irSlots[slot].name = name;
            if (auto* effect = deviceEffects.findById (firstIrEffectId + (uint16_t) slot))
                effect->name = name;
        }

        CommandRequest flush;
        flush.id = ffsFlushId;
        flush.timeoutMs = 10000;
        execute (flush);
        return true;
    }
    catch (const std::exception& e)
    {
        debugLog ("Error renaming IR %u: %s\n", slot, e.what());
        return false;
    }
}
