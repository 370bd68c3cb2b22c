// Effect-module files (".vd2") come from the server's archives, the local library and the device.
#include "FuzzTarget.h"
#include "online/VdlFileReader.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock block (data, size);
    for (const bool english : { true, false })
    {
        VdlEffect effect;
        try
        {
            VdlFileReader::parse (block, effect, english);
        }
        catch (const std::runtime_error&)
        {
        }
    }
    return 0;
}
