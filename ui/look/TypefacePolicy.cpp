#include "ui/look/TypefacePolicy.h"

#include "ui/look/AppFont.h"

TypefacePolicy::DefaultNames TypefacePolicy::defaultNamesFor (const juce::String& language)
{
    if (language == "ja")
        return { "Arial Unicode MS", "Arial Unicode MS", "Arial Unicode MS" };
    return { "Lucida Grande", "Times New Roman", "Menlo" };
}

juce::String TypefacePolicy::installedFamilyFor (const juce::String& requested)
{
    // JUCE 7.0.5 on Linux loads no .ttc collection and has no glyph fallback, so the Japanese
    // family must be one single-file font that has Latin letters and digits as well.
    static const std::pair<const char*, const char*> table[] = {
        { "Arial", "Liberation Sans" },
        { "Lucida Grande", "DejaVu Sans" },
        { "Times New Roman", "Liberation Serif" },
        { "Menlo", "DejaVu Sans Mono" },
        { "Arial Unicode MS", "IPAPGothic" },
    };
    for (const auto& [from, to] : table)
        if (requested == from)
            return to;
    return requested;
}

juce::String TypefacePolicy::familyFor (const juce::String& requested)
{
    std::call_once (namesOnce, [this] { names = defaultNamesFor (readLanguageSetting()); });

    auto name = requested;
    if (name == juce::Font::getDefaultSansSerifFontName())
        name = names.sans;
    else if (name == juce::Font::getDefaultSerifFontName())
        name = names.serif;
    else if (name == juce::Font::getDefaultMonospacedFontName())
        name = names.mono;
    return installedFamilyFor (name);
}

juce::Typeface::Ptr TypefacePolicy::typefaceFor (const juce::Font& font)
{
    juce::Font mapped (font);
    mapped.setTypefaceName (familyFor (font.getTypefaceName()));
    // Picks the family's first style when the asked one is missing (IPAPGothic has no bold).
    return juce::Font::getDefaultTypefaceForFont (mapped);
}
