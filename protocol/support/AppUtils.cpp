/*
 * Builds the application's folder and resource paths and puts dotted version texts in order.
 * Resource paths start from GetSetting("InstallPath") and are assembled by JoinPath, which leaves
 * the separators to appendText(). versionToNumber() packs a version into one number and can merge
 * versions whose parts reach 100, while compareVersionTexts() goes part by part and tells them
 * apart. Both read a part by its trailing digits.
 */
#include "protocol/support/AppUtils.h"

#include "platform/ResourcesFolder.h"
#include "protocol/support/DebugLog.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace
{
const char* const applicationFolderName = "VEXO Strumwell";
}

void AppUtils::appendText (std::string& base, const char* part)
{
    // An empty base gets the slash too, so "" and "a" give "/a".
    if (base.empty() || (base.back() != '/' && base.back() != '\\'))
        base += '/';
    base += part;
}

juce::File AppUtils::GetDocumentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (applicationFolderName);
}

juce::File AppUtils::GetLegacyFolder()
{
    // On macOS JUCE's application data directory is ~/Library, hence the added "Application
    // Support".
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile (applicationFolderName)
        .getChildFile ("VDLMacApplication");
}

std::string AppUtils::GetSetting (const std::string& key)
{
    if (key == "InstallPath")
        return platform::resourcesFolderPath();
    return {};
}

std::string AppUtils::GetLocalisationFile()
{
    return JoinPath (GetSetting ("InstallPath"), "Localization", "strings.trans", nullptr);
}

std::string AppUtils::GetReferenceGuidePath (const std::string& language)
{
    if (language == "en")
        return JoinPath (GetSetting ("InstallPath"), "documentation", "en", "Vexo Strumwell Reference Guidel_e.pdf",
                         nullptr);
    return JoinPath (GetSetting ("InstallPath"), "documentation", "jp", "Vexo Strumwell Reference Guidel_j.pdf",
                     nullptr);
}

std::string AppUtils::GetLanguage()
{
    debugLog ("WARNING: AppUtils::GetLanguage() not implemented - defaulting to 'en'!\n");
    auto value = GetSetting ("language");
    return value.empty() ? std::string ("en") : value;
}

uint64_t versionToNumber (const juce::String& version)
{
    constexpr uint64_t maximum = std::numeric_limits<uint64_t>::max();
    // 2^64 as a double: products at or above it no longer fit.
    const double limit = std::ldexp (1.0, 64);

    juce::String text (version);
    uint64_t sum = 0;
    double scale = 1.0;

    // Takes parts from the right: "1.2.3" gives 3 + 2 × 100 + 1 × 10000 = 10203, while "1.100" and
    // "2.0" both give 200.
    while (text.isNotEmpty())
    {
        int end = text.length();
        int start = end;
        // Only digits at a part's end count: "b3" is 3, "3b" is 0.
        while (start > 0 && juce::CharacterFunctions::isDigit (text[start - 1]))
            --start;

        double value = 0.0;
        for (int i = start; i < end; ++i)
            value = value * 10.0 + (double) (text[i] - '0');
        if (start < end && start > 0 && text[start - 1] == '-')
            value = -value;

        const int dot = text.lastIndexOfChar ('.');
        text = dot < 0 ? juce::String() : text.substring (0, dot);

        if (value > 0.0)
        {
            const double product = value * scale;
            // Tested before the cast, as converting a double of 2^64 or more to uint64_t is
            // undefined.
            if (product >= limit)
                return maximum;
            const auto part = (uint64_t) product;
            // Written as a subtraction because sum + part could wrap.
            if (part > maximum - sum)
                return maximum;
            sum += part;
        }
        // Grows even after a part of 0, so an empty part still takes its place: "1..2" is 10002.
        scale *= 100.0;
    }
    return sum;
}

namespace
{
// The digits of one version part as versionToNumber reads them, without leading zeros.
juce::String versionPartDigits (const juce::String& part)
{
    int start = part.length();
    while (start > 0 && juce::CharacterFunctions::isDigit (part[start - 1]))
        --start;
    // Zero, negative and digitless parts all end up as empty text and so compare equal.
    if (start > 0 && part[start - 1] == '-')
        return {};
    auto digits = part.substring (start);
    while (digits.startsWithChar ('0'))
        digits = digits.substring (1);
    return digits;
}

// Every part between dots, empty ones included, so that positions match versionToNumber's.
juce::StringArray splitVersionParts (const juce::String& text)
{
    juce::StringArray parts;
    if (text.isEmpty())
        return parts;
    int start = 0;
    for (int dot = text.indexOfChar ('.'); dot >= 0; dot = text.indexOfChar (start, '.'))
    {
        parts.add (text.substring (start, dot));
        start = dot + 1;
    }
    parts.add (text.substring (start));
    return parts;
}
} // namespace

int compareVersionTexts (const juce::String& a, const juce::String& b)
{
    const auto partsA = splitVersionParts (a);
    const auto partsB = splitVersionParts (b);
    for (int i = 0; i < juce::jmax (partsA.size(), partsB.size()); ++i)
    {
        // An index past the end of a StringArray gives an empty string, so "1.2" equals "1.2.0".
        const auto x = versionPartDigits (partsA[i]);
        const auto y = versionPartDigits (partsB[i]);
        // Without leading zeros the longer number is the larger, and equal lengths sort as text
        // just as by value: "10" beats "9", and no part can overflow.
        if (x.length() != y.length())
            return x.length() < y.length() ? -1 : 1;
        if (const int order = x.compare (y); order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

std::string fileNameFromPath (const std::string& path)
{
    const auto separator = path.find_last_of ("/\\");
    // A path ending in a separator gives an empty name.
    return separator == std::string::npos ? path : path.substr (separator + 1);
}

bool AppUtils::EnsureFolder (const juce::File& folder)
{
    // juce::File::createDirectory fails when a racing thread makes a parent first.
    std::error_code ignored;
    std::filesystem::create_directories (folder.getFullPathName().toStdString(), ignored);
    // Only the outcome counts, not the error: true also when the folder was there before, false
    // when a plain file has its path.
    return folder.isDirectory();
}
