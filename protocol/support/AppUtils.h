#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

// Where the application keeps its documents and finds its installed resources.
class AppUtils
{
public:
    // The user's documents folder + "VEXO Strumwell", parent of the pool folders. Not created here.
    static juce::File GetDocumentsFolder();
    // The earlier application's data folder, read when older data is taken over. Not created here.
    static juce::File GetLegacyFolder();
    // "InstallPath" gives the install's resources folder; every other key an empty text.
    static std::string GetSetting (const std::string& key);
    static std::string GetLocalisationFile();
    // The English guide for exactly "en", the Japanese one for anything else.
    static std::string GetReferenceGuidePath (const std::string& language);
    // Always "en" for now (logs a warning): the user's choice lives in the settings file.
    static std::string GetLanguage();
    // Creates the folder and its parents; another thread creating them at the same time is fine.
    static bool EnsureFolder (const juce::File& folder);

    // Appends each part, putting "/" in between unless the text already ends in "/" or "\".
    // A null pointer ends the list, so both JoinPath (b, "x", "y") and JoinPath (b, "x", "y", nullptr) work.
    template <typename... Parts>
    static std::string JoinPath (std::string base, const Parts&... parts)
    {
        bool ended = false;
        (appendPart (base, parts, ended), ...);
        (void) ended;
        return base;
    }

private:
    static void appendText (std::string& base, const char* part);
    static void appendPart (std::string&, std::nullptr_t, bool& ended) { ended = true; }
    static void appendPart (std::string& base, const char* part, bool& ended)
    {
        if (part == nullptr)
            ended = true;
        if (! ended)
            appendText (base, part);
    }
    static void appendPart (std::string& base, const std::string& part, bool& ended)
    {
        if (! ended)
            appendText (base, part.c_str());
    }
};

// A dotted version text a.b.c as a × 10000 + b × 100 + c (parts from the right, × 100 each step;
// parts of 100 or more are not carried). A negative part counts as 0 and the sum saturates.
uint64_t versionToNumber (const juce::String& text);

// Compares two dotted version texts part by part from the left: negative when a is older, 0 when
// they are the same version, positive when a is newer. Each part's value is what versionToNumber
// reads from it (its trailing digits; a negative part is 0), a missing part is 0, and parts of
// any length compare exactly.
int compareVersionTexts (const juce::String& a, const juce::String& b);

// The text after the last "/" or "\" (the whole text when there is neither).
std::string fileNameFromPath (const std::string& path);
