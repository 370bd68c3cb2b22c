// "AllVDL7_2.lst" (models and their effect modules) from the maker's server or the cache. Every
// name that becomes part of a local path must stay inside its folder; a model's own name is only
// shown and looked up, so any text is kept.
#include "FuzzTarget.h"
#include "ServerListFuzzing.h"

namespace
{
bool isPlainName (const std::string& name)
{
    return ! name.empty() && name != "." && name != ".." && name.find ('/') == std::string::npos
           && name.find ('\\') == std::string::npos;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    parseList (data, size, [] (ServerConnection& c, const juce::String& text) {
        c.processServerInfo (text, true);
        for (auto* model : c.getServerModels())
        {
            for (auto* effect : model->effects.snapshot())
                fuzzCheck (isPlainName (effect->fileName), "an effect file name is a plain name");
        }
    });
    return 0;
}
