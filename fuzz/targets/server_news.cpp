// "news/SW3Newsnav_e.txt" and "news/SW3Newsnav_j.txt" from the maker's server or the cache.
#include "FuzzTarget.h"
#include "ServerListFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    parseList (data, size, [] (ServerConnection& c, const juce::String& text) { c.processNewsInfo (text, true); });
    return 0;
}
