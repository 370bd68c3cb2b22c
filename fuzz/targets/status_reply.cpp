// Status replies: the generic and the file-system reply templates, every other template, and
// templates made of the input itself, each matched against the reply bytes and then read by both
// status parsers (a parser may be handed any matched reply).
#include "FuzzTarget.h"
#include "protocol/codec/BasicRespondence.h"
#include "protocol/support/Constants.h"
#include "protocol/codec/FsRespondence.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace
{
void readStatus (const SysExMessage& reply)
{
    BasicRespondence basic (reply);
    try
    {
        const int code = basic.getCode();
        fuzzCheck (code >= 0 && code <= 255, "a generic status is one raw byte");
        fuzzCheck (basic.isOk() == (code == 0), "generic isOk is code 0");
        fuzzCheck (! basic.getText().empty(), "generic status has a text");
    }
    catch (const std::runtime_error&)
    {
        fuzzCheck (reply.bytes.empty(), "a generic status read fails only on an empty reply");
    }

    FsRespondence fs (reply);
    try
    {
        const int code = fs.getCode();
        fuzzCheck (fs.isOk() == (code == 0), "file-system isOk is code 0");
        fuzzCheck (! fs.getText().empty(), "file-system status has a text");
    }
    catch (const std::runtime_error&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t mode = data[0] % 4;

    SysExMessage reply = sysExTemplates[0];
    const uint8_t* body = data + 1;
    size_t bodySize = size - 1;
    switch (mode)
    {
        case 0: break; // the generic status reply
        case 1: reply = sysExTemplates[17]; break; // the file-system status reply
        case 2:
            reply = sysExTemplates[data[1] % sysExTemplates.size()];
            ++body;
            --bodySize;
            break;
        default:
        {
            // data[1]: template length (low 6 bits) and the variable-length flag (bit 6).
            const size_t templateLength = std::min<size_t> (data[1] & 0x3F, bodySize - 1);
            reply = SysExMessage (std::vector<uint8_t> (data + 2, data + 2 + templateLength), (data[1] & 0x40) != 0, true);
            body += 1 + templateLength;
            bodySize -= 1 + templateLength;
            break;
        }
    }

    // As the command manager sees it (a whole SysEx message), and as the bare body.
    auto viaMessage = reply;
    const auto message = juce::MidiMessage::createSysExMessage (body, (int) bodySize);
    if (viaMessage.matches (message))
        readStatus (viaMessage);
    auto viaBody = reply;
    if (viaBody.matchAndCapture (body, bodySize))
        readStatus (viaBody);
    // A reply that failed to match must still be readable without harm.
    readStatus (reply);
    return 0;
}
