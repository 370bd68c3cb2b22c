// The device's patch and effect-information replies. The first byte picks a reader (patch memory
// layout, patch-data location and block, parameter change, effect description, global data,
// display texts); the rest is the message as it arrived. A reader either throws on a message that
// breaks off, changing nothing, or reads only what the message holds.
#include "FuzzTarget.h"
#include "controller/core/DeviceData.h"
#include "controller/patches/DisplayParamReply.h"
#include "controller/patches/GlobalDataReply.h"
#include "controller/patches/ParamChangeMessage.h"
#include "controller/patches/ParamInfoReply.h"
#include "controller/patches/PatchDataMessage.h"
#include "controller/patches/PatchInfoReply.h"
#include "protocol/codec/SevenBitPacking.h"
#include "protocol/patch/PatchBank.h"

#include <stdexcept>
#include <vector>

namespace
{
// Presets the bank to 7 and 3 so that a partial write shows: if the reader throws after storing
// either field, the value no longer matches. A layout read without a throw is not checked further.
void readLayout (const SysExMessage& message)
{
    PatchBank bank;
    bank.patchCount = 7;
    bank.patchesPerRow = 3;
    try
    {
        PatchInfoReply::read (message, bank);
    }
    catch (const std::exception&)
    {
        fuzzCheck (bank.patchCount == 7 && bank.patchesPerRow == 3, "a layout that broke off changes nothing");
    }
}

// Reads the location first, then tries the block from two starts. A throw from the location is
// ignored, as the block reader must cope with any start.
void readPatchData (const SysExMessage& message)
{
    uint32_t cursor = 4;
    try
    {
        PatchDataMessage::readLocation (message, cursor);
    }
    catch (const std::exception&)
    {
    }
    // Once from the fixed offset 4 and once from wherever the location reader left the cursor,
    // even if it broke off; the two may be equal.
    for (uint32_t start : { 4u, cursor })
    {
        const auto block = PatchDataMessage::readBlock (message, start);
        const auto size = message.bytes.size();
        if (! block.present)
            continue;
        // Must hold before the next check, which subtracts both values from the unsigned size and
        // would wrap on a shorter message.
        fuzzCheck (size > PatchDataMessage::crcGroups + start, "a block only before the CRC");
        fuzzCheck (block.raw.getSize() <= unpackedLength ((uint32_t) (size - PatchDataMessage::crcGroups - start)),
                   "the block never outgrows its packed bytes");
    }
}

// Same method as readLayout: the tempo of 123 is a marker that must survive a throw.
void readSettings (const SysExMessage& message)
{
    DeviceData settings;
    settings.tempo = 123;
    try
    {
        GlobalDataReply::read (message, settings);
    }
    catch (const std::exception&)
    {
        fuzzCheck (settings.tempo == 123, "settings that broke off change nothing");
    }
}

// Has no catch, so unlike the other readers this one must not throw on any message, however short.
void readDisplay (const SysExMessage& message)
{
    const auto records = DisplayParamReply::read (message);
    const auto size = message.bytes.size();
    // Integer division drops a partial record at the end, and the size test keeps a message
    // shorter than the fields' start from wrapping to a huge count.
    const size_t whole = size > DisplayParamReply::fieldsStart
                             ? (size - DisplayParamReply::fieldsStart) / DisplayParamReply::recordLength
                             : 0;
    fuzzCheck (records.size() <= whole, "only whole records");
    for (const auto& record : records)
    {
        fuzzCheck (record.text.size() <= DisplayParamReply::textLength, "a text within its field");
        DisplayParamReply::textCodeOf (record.textBytes);
        DisplayParamReply::looperStateOf (record.text, 0);
        DisplayParamReply::onOffValueOf (record.text);
    }
}
} // namespace

// The first byte selects one reader per input, so a saved input keeps exercising the same one as
// long as the case order stays.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // An input of one byte gives an empty message, which each reader must also withstand.
    const SysExMessage message (std::vector<uint8_t> (data + 1, data + size), true, true);
    // Any byte selects a reader: 7 % 6 is 1, the patch data. The default takes remainder 5.
    switch (data[0] % 6)
    {
        case 0: readLayout (message); break;
        case 1: readPatchData (message); break;
        case 2:
            try
            {
                // The result is not checked; the read only has to return or throw a
                // std::exception.
                ParamChangeMessage::read (message);
            }
            catch (const std::exception&)
            {
            }
            break;
        case 3:
            try
            {
                const auto info = ParamInfoReply::read (message);
                fuzzCheck (info.fileName.size() <= ParamInfoReply::nameLength, "a name within its field");
            }
            catch (const std::exception&)
            {
            }
            break;
        case 4: readSettings (message); break;
        default: readDisplay (message); break;
    }
    return 0;
}
