// The Japanese table against the sources: every literal text the program hands to the
// translation (TRANS, NEEDS_TRANS for texts translated later through a variable,
// juce::translate) must have an entry, so a text added anywhere is caught here.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
struct SourceText
{
    juce::String text;
    juce::String where; // file:line
};

bool isIdentifierChar (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_';
}

// Reads one C++ string literal starting at the opening quote; false when there is none.
bool readLiteral (const std::string& src, size_t& pos, std::string& out)
{
    if (pos >= src.size() || src[pos] != '"')
        return false;
    for (++pos; pos < src.size(); ++pos)
    {
        const char c = src[pos];
        if (c == '"')
        {
            ++pos;
            return true;
        }
        if (c == '\\' && pos + 1 < src.size())
        {
            const char e = src[++pos];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
            continue;
        }
        out += c;
    }
    return false;
}

void skipSpace (const std::string& src, size_t& pos)
{
    while (pos < src.size() && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) src[pos]))
        ++pos;
}

// The literal arguments (adjacent literals joined) of the translation calls in one source.
void collectTexts (const juce::File& file, std::vector<SourceText>& out)
{
    const auto src = file.loadFileAsString().toStdString();
    for (const std::string call : { "TRANS", "NEEDS_TRANS", "translate" })
        for (size_t at = src.find (call); at != std::string::npos; at = src.find (call, at + 1))
        {
            if (at > 0 && isIdentifierChar ((juce::juce_wchar) (unsigned char) src[at - 1]))
                continue;
            size_t pos = at + call.size();
            if (pos < src.size() && isIdentifierChar ((juce::juce_wchar) (unsigned char) src[pos]))
                continue;
            skipSpace (src, pos);
            if (pos >= src.size() || src[pos] != '(')
                continue;
            ++pos;
            skipSpace (src, pos);
            std::string text;
            bool any = false;
            while (readLiteral (src, pos, text))
            {
                any = true;
                skipSpace (src, pos);
            }
            if (! any)
                continue; // a variable: its literal is marked NEEDS_TRANS where it is written
            const auto line = 1 + std::count (src.begin(), src.begin() + (std::ptrdiff_t) at, '\n');
            out.push_back ({ juce::String::fromUTF8 (text.c_str()),
                             file.getRelativePathFrom (juce::File (STRUMWELL_SOURCE_DIR)) + ":" + juce::String (line) });
        }
}

std::vector<SourceText> programTexts()
{
    std::vector<SourceText> texts;
    const juce::File root (STRUMWELL_SOURCE_DIR);
    for (const char* folder : { "ui", "app", "library", "pages", "online", "controller", "protocol", "platform", "program" })
        for (const auto& entry : juce::RangedDirectoryIterator (root.getChildFile (folder), true, "*.cpp;*.h"))
            collectTexts (entry.getFile(), texts);
    return texts;
}
} // namespace

TEST (Translations, EveryTextTheProgramTranslatesHasAJapaneseEntry)
{
    const juce::LocalisedStrings table (juce::File (STRUMWELL_SOURCE_RESOURCES_DIR "/Localization/strings.trans"), false);
    EXPECT_EQ (table.getLanguageName(), "Japanese");
    const auto texts = programTexts();

    // The scan itself: texts of the shell, a page, a library panel and a store are found.
    juce::StringArray found;
    for (const auto& t : texts)
        found.add (t.text);
    for (const char* known : { "ALL Initialize?", "No Connection", "Rename IR", "Eject", "Application Version: {version}",
                               "The library's index could not be written; the previous one was kept." })
        EXPECT_TRUE (found.contains (known)) << "the scan no longer finds \"" << known << "\"";

    for (const auto& t : texts)
    {
        const auto entry = table.getMappings()[t.text];
        EXPECT_TRUE (table.getMappings().containsKey (t.text) && entry.isNotEmpty())
            << "\"" << t.text << "\" (" << t.where << ") has no Japanese entry in resources/Localization/strings.trans";
    }
}

TEST (Translations, TextsFilledInAfterTranslationKeepTheirPlaceholders)
{
    // A placeholder lost in the Japanese text would drop the value it stands for.
    const juce::LocalisedStrings table (juce::File (STRUMWELL_SOURCE_RESOURCES_DIR "/Localization/strings.trans"), false);
    for (const auto& t : programTexts())
        for (const char* placeholder : { "%1", "%2", "{version}" })
            if (t.text.contains (placeholder))
            {
                EXPECT_TRUE (table.translate (t.text).contains (placeholder))
                    << "\"" << t.text << "\" (" << t.where << "): the Japanese text lacks " << placeholder;
            }
}
