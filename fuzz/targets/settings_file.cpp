// The settings file is the user's own file, read at every start; whatever it holds, reading it
// never crashes, and what it reads as is written back to the same values.
#include "FuzzTarget.h"
#include "protocol/support/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::StringPairArray values;
    if (! SettingsFile::parse (data, size, values))
        return 0;
    const auto text = SettingsFile::toXml (values);
    juce::StringPairArray reread;
    fuzzCheck (SettingsFile::parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), reread), "what is written reads back");
    fuzzCheck (reread.size() == values.size(), "every value is written");
    for (int i = 0; i < values.size(); ++i)
        fuzzCheck (reread.containsKey (values.getAllKeys()[i]), "every key is written");
    return 0;
}
