// "EmulatableModel7_1.lst" from the maker's server or the cache; read twice, as a second connect
// of the emulating device does. Every record kept has names that may become local file names.
#include "FuzzTarget.h"
#include "ServerListFuzzing.h"

#include "online/ServerListFields.h"
#include "protocol/support/AppUtils.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    parseList (data, size, [] (ServerConnection& c, const juce::String& text) {
        const bool accepted = c.processEmulations (text);
        const auto first = c.getEmulatableModels();
        c.processEmulations (text);
        const auto second = c.getEmulatableModels();
        fuzzCheck (accepted || first.empty(), "a refused text leaves the list as it was");
        fuzzCheck (first == second, "the same list keeps its records");
        for (const auto* model : second)
        {
            fuzzCheck (isSafePathPart (model->modelName), "a kept model has a usable name");
            fuzzCheck (isSafePathPart (fileNameFromPath (model->jpegImage)), "a usable picture name");
            fuzzCheck (isSafePathPart (fileNameFromPath (model->identityInfo)), "a usable identity file name");
            fuzzCheck (model->binFile.size() >= 4 && model->binFile.compare (model->binFile.size() - 4, 4, ".bin") == 0,
                       "the patch file ends in .bin");
            fuzzCheck (model->available, "a parsed record is available");
        }
        fuzzCheck (c.GetAvailableEmulations() == second, "every parsed record is available");
    });
    return 0;
}
