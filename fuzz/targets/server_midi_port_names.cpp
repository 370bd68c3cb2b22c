// "StrumwellMIDIPortName7.json" from the maker's server or the cache.
#include "FuzzTarget.h"
#include "ServerListFuzzing.h"

// Installs the checking hook before the text is processed, since names handed on with no hook in
// place would go unchecked. Text that yields no names passes.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    parseList (data, size, [] (ServerConnection& c, const juce::String& text) {
        c.setMidiPortNamesHook ([] (std::vector<std::string> names) {
            for (const auto& name : names)
                fuzzCheck (! name.empty(), "no empty port name reaches the device link");
        });
        c.processMidiPortNames (text);
    });
    return 0;
}
