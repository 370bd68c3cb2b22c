// The effect list the controller keeps on disk per model, read back at connect: a file that
// does not match its header is refused, and whatever it gives back encodes to the same file.
#include "FuzzTarget.h"
#include "controller/effects/DeviceEffectListEntry.h"
#include "controller/effects/KeptEffectList.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock file (data, size);
    std::string why;
    const auto list = KeptEffectList::decode (file, why);
    if (! list.has_value())
    {
        fuzzCheck (! why.empty(), "a refusal says why");
        return 0;
    }
    fuzzCheck (list->getSize() + KeptEffectList::headerSize == size, "the list is the file after its header");
    const auto again = KeptEffectList::encode (*list);
    fuzzCheck (again.getSize() == size && std::memcmp (again.getData(), data, size) == 0, "the list encodes to its file");
    parseEffectListFile (*list);
    return 0;
}
