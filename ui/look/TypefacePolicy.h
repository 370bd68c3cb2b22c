#pragma once

#include <juce_graphics/juce_graphics.h>

#include <mutex>

// Which installed family draws a font. The program asks for the families of the machine it was
// designed on; this maps each to one that Debian installs, and resolves JUCE's three
// default-typeface placeholders to the names chosen for the language at the first resolution.
class TypefacePolicy
{
public:
    struct DefaultNames
    {
        juce::String sans, serif, mono;
    };

    // "Lucida Grande", "Times New Roman", "Menlo"; "Arial Unicode MS" for all three with "ja".
    static DefaultNames defaultNamesFor (const juce::String& language);
    // The installed family for a requested one; unknown names are kept.
    static juce::String installedFamilyFor (const juce::String& requested);

    // The requested family with placeholders resolved and mapped to an installed family. The
    // default names are read from the "language" setting on the first call and then kept.
    juce::String familyFor (const juce::String& requested);
    juce::Typeface::Ptr typefaceFor (const juce::Font& font);

private:
    std::once_flag namesOnce;
    DefaultNames names;
};
