// The device's capability replies: the input is matched against the effect-support and the
// patch-support reply templates and read into a record, which either takes the reply's fields or
// stays exactly as it was; the version stream decoder takes any length.
#include "FuzzTarget.h"
#include "controller/commands/CapabilityReply.h"
#include "protocol/support/Constants.h"

#include <stdexcept>

namespace
{
bool sameRecord (const CapabilityInfo& a, const CapabilityInfo& b)
{
    return a.featureMask == b.featureMask && a.versions == b.versions && a.generationBits == b.generationBits
           && a.level == b.level;
}

void readInto (int templateNumber, const uint8_t* body, size_t size, bool effectSupport)
{
    SysExMessage reply = sysExTemplates[(size_t) templateNumber];
    if (! reply.matchAndCapture (body, size))
        return;
    CapabilityInfo record;
    record.versions.fill (0xAB);
    record.level = 0x55;
    const CapabilityInfo before = record;
    try
    {
        if (effectSupport)
            CapabilityReply::readEffectSupport (reply, record);
        else
            CapabilityReply::readPatchSupport (reply, record);
    }
    catch (const std::runtime_error&)
    {
        fuzzCheck (sameRecord (record, before), "a reply that broke off changes nothing");
        fuzzCheck (size < CapabilityReply::fieldsStart + 15, "only a reply without its mask fails");
        return;
    }
    if (! effectSupport || size < CapabilityReply::fullEffectReplyLength)
        fuzzCheck (record.versions == before.versions, "version bytes only from a whole effect reply");
    if (effectSupport && size >= CapabilityReply::fullEffectReplyLength)
        fuzzCheck (record.level == body[size - 1], "the level is the last byte");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    readInto (12, data, size, true);
    readInto (14, data, size, false);
    const auto versions = CapabilityReply::decodeVersionStream (data, size);
    if (size == 0)
        fuzzCheck (versions == std::array<uint8_t, 64> {}, "nothing decodes to zeros");
    return 0;
}
