// Version texts come from the server's application and model-version lists and the device.
#include "FuzzTarget.h"
#include "protocol/support/AppUtils.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Two texts, split at the first newline. The lists' texts reach it as decoded JSON strings.
    if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
        return 0;
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto a = text.upToFirstOccurrenceOf ("\n", false, false);
    const auto b = text.fromFirstOccurrenceOf ("\n", false, false);
    const int order = compareVersionTexts (a, b);
    fuzzCheck (order >= -1 && order <= 1, "order is -1, 0 or 1");
    fuzzCheck (compareVersionTexts (b, a) == -order, "antisymmetric");
    fuzzCheck (compareVersionTexts (a, a) == 0, "reflexive");
    return 0;
}
