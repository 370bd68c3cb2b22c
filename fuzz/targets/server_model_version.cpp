// "ModelVersion7_2.lst" from the maker's server or the cache; read twice, as a fetch after a cache read does.
#include "FuzzTarget.h"
#include "ServerListFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    parseList (data, size, [] (ServerConnection& c, const juce::String& text) {
        c.processModelVersion (text, true, true);
        c.processModelVersion (text, true, false);
        (void) c.GetModelVersion (0x6E001000);
    });
    return 0;
}
