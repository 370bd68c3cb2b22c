/*
 * Checks the small helpers for versions, paths, installed files, language and folders, mostly by
 * comparing texts and numbers from tables. Two tests change process-wide state, the resources
 * variable and the debug log sink, and each puts it back before it ends.
 */
#include "platform/ResourcesFolder.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/DebugLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

TEST (AppUtils, VersionToNumber)
{
    // Each part is worth 100 times the next: "1.2.3" gives (1 * 100 + 2) * 100 + 3 = 10203. A part
    // of 100 spills over, so "1.100" gives 200, the same as "2.0". In "1.2b" the second part does
    // not end in a digit and counts as 0, leaving 100. Ten zero parts after a 1 would need 100 to
    // the tenth power, beyond 64 bits, hence the saturated result.
    constexpr auto saturated = std::numeric_limits<uint64_t>::max();
    const struct
    {
        const char* text;
        uint64_t number;
    } cases[] = {
        { "1.2.3", 10203 },
        { "1.2.3.4", 1020304 },
        { "2.0", 200 },
        { "7", 7 },
        { "10.1", 1001 },
        { "1.100", 200 },
        { "", 0 },
        { "abc", 0 },
        { "1.2b", 100 },
        // A negative part counts as 0, it never wraps round.
        { "-5", 0 },
        { "1.-2.3", 10003 },
        // Too big for 64 bits: saturates.
        { "99999999999999999999999", saturated },
        { "1.0.0.0.0.0.0.0.0.0.0", saturated },
        { "18446744073709551615.1", saturated },
    };
    for (const auto& c : cases)
        EXPECT_EQ (versionToNumber (c.text), c.number) << c.text;
}

TEST (AppUtils, CompareVersionTextsPartByPart)
{
    const struct
    {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        // Parts of 100 or more, which versionToNumber does not carry.
        { "7.3.0.130", "7.3.1.0", -1 },
        { "7.3.0.130", "7.4.0", -1 },
        { "7.3.0.130", "7.3.0.99", 1 },
        { "7.3.0.130", "7.3.0.130", 0 },
        // Missing parts count as 0; leading zeros and lengths do not matter.
        { "1.00", "1.0.0", 0 },
        { "1.5", "1.5.0.1", -1 },
        { "2.010", "2.9", 1 },
        { "", "0.0", 0 },
        { "", "0.1", -1 },
        // Each part's trailing digits, as versionToNumber reads them; a negative part is 0.
        { "1.2b", "1.0", 0 },
        { "v2.0", "1.9", 1 },
        { "1.-2", "1.0", 0 },
        // Longer than any integer type: still exact.
        { "99999999999999999999998", "99999999999999999999999", -1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (compareVersionTexts (c.a, c.b), c.order) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, and equal versions stay at 0.
        EXPECT_EQ (compareVersionTexts (c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

// Slash and backslash both separate, and the last of either kind decides. A path that ends in a
// separator has an empty name.
TEST (AppUtils, FileNameFromPath)
{
    EXPECT_EQ (fileNameFromPath ("a/b.txt"), "b.txt");
    EXPECT_EQ (fileNameFromPath ("a\\b.txt"), "b.txt");
    EXPECT_EQ (fileNameFromPath ("b.txt"), "b.txt");
    EXPECT_EQ (fileNameFromPath ("x\\y/b.txt"), "b.txt");
    EXPECT_EQ (fileNameFromPath ("a/"), "");
    EXPECT_EQ (fileNameFromPath (""), "");
}

// A null pointer ends the parts, so "ignored" is dropped, but the end of the arguments does so
// too. A separator already closing the base is kept and not doubled, and an empty base still gets
// one: "/a".
TEST (AppUtils, JoinPath)
{
    EXPECT_EQ (AppUtils::JoinPath ("/x/", "a", "b", nullptr), "/x/a/b");
    EXPECT_EQ (AppUtils::JoinPath ("/x", "a", nullptr), "/x/a");
    EXPECT_EQ (AppUtils::JoinPath ("/x", "a"), "/x/a");
    EXPECT_EQ (AppUtils::JoinPath ("C:\\x\\", "a", nullptr), "C:\\x\\a");
    EXPECT_EQ (AppUtils::JoinPath ("", "a", nullptr), "/a");
    EXPECT_EQ (AppUtils::JoinPath ("/x", "a", nullptr, "ignored"), "/x/a");
    EXPECT_EQ (AppUtils::JoinPath ("/x", std::string ("a"), "b"), "/x/a/b");
}

TEST (AppUtils, InstalledFilesFollowTheResourcesFolder)
{
    // The paths are only compared as text, so /res need not exist.
    setenv (platform::resourcesFolderVariable, "/res", 1);
    EXPECT_EQ (AppUtils::GetSetting ("InstallPath"), "/res");
    EXPECT_EQ (AppUtils::GetSetting ("language"), "");
    EXPECT_EQ (AppUtils::GetLocalisationFile(), "/res/Localization/strings.trans");
    EXPECT_EQ (AppUtils::GetReferenceGuidePath ("en"), "/res/documentation/en/Vexo Strumwell Reference Guidel_e.pdf");
    // Only the exact text "en" chooses the English guide; other case, a trailing space or an empty
    // text lead to the Japanese one.
    for (const char* language : { "ja", "", "EN", "en " })
        EXPECT_EQ (AppUtils::GetReferenceGuidePath (language),
                   "/res/documentation/jp/Vexo Strumwell Reference Guidel_j.pdf")
            << language;
    unsetenv (platform::resourcesFolderVariable);
}

TEST (AppUtils, GetLanguageIsAlwaysEnglishAndSaysSo)
{
    std::string logged;
    setDebugLogSink ([&] (const std::string& text) { logged += text; });
    EXPECT_EQ (AppUtils::GetLanguage(), "en");
    // The sink writes to a local of this test, so it must be removed before that local goes.
    setDebugLogSink ({});
#if ! defined(NDEBUG)
    EXPECT_EQ (logged, "WARNING: AppUtils::GetLanguage() not implemented - defaulting to 'en'!\n");
#endif
}

TEST (AppUtils, FoldersMadeByRacingThreadsAllSucceed)
{
    const auto root = juce::File::createTempFile ("folders");
    for (int round = 0; round < 20; ++round)
    {
        // Each round starts in a folder that does not exist yet, so eight threads race to make the
        // same parents, four heading for each leaf. A thread that finds a parent just made by
        // another must still report success.
        const auto leafA = root.getChildFile (juce::String (round)).getChildFile ("shared/a");
        const auto leafB = root.getChildFile (juce::String (round)).getChildFile ("shared/b");
        std::vector<std::thread> threads;
        std::atomic<int> failures { 0 };
        for (int i = 0; i < 8; ++i)
            threads.emplace_back ([&, i] {
                if (! AppUtils::EnsureFolder (i % 2 == 0 ? leafA : leafB))
                    ++failures;
            });
        // The threads use locals of this round by reference, and the failure count is final only
        // after the joins.
        for (auto& t : threads)
            t.join();
        EXPECT_EQ (failures, 0);
    }
    root.deleteRecursively();
}
