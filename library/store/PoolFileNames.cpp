/*
 * Turns outside text into a single path component, or refuses names that could point elsewhere.
 */
#include "library/store/PoolFileNames.h"

namespace PoolFileNames
{
juce::String legalComponent (const juce::String& name, const juce::String& fallback)
{
    auto legal = juce::File::createLegalFileName (name).trim();
    // Cleaning can leave nothing: a name made only of blanks is trimmed to empty and takes the
    // fallback.
    if (legal.isEmpty() || legal == "." || legal == "..")
        return fallback;
    return legal;
}

bool isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\")
           && ! name.containsChar (0);
}

juce::File childIfPlain (const juce::File& folder, const juce::String& name)
{
    return isPlainName (name) ? folder.getChildFile (name) : juce::File();
}
} // namespace PoolFileNames
