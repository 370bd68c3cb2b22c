/*
 * Runs command lines through the start option parser and compares the parsed fields with tables.
 * An option that is wrong sets the error text, but the fields that could be read keep their
 * values, so most fields are compared for refused lines too. The cases share no state, as each
 * parse returns an options object of its own.
 */
#include "app/shell/StartOptions.h"

#include <gtest/gtest.h>

TEST (StartOptions, CommandLineTable)
{
    struct Case
    {
        const char* line;
        std::optional<uint32_t> device;
        const char* page;
        bool error;
    };
    // A bare --simulated-device picks 0x6E001000, while an empty value is an error. Ids are
    // hexadecimal in either case, and the nine digits of 12345678A are too many for 32 bits. A
    // page without a device is an error although the page name is kept.
    const Case cases[] = {
        { "", std::nullopt, "", false },
        { "--simulated-device", 0x6E001000u, "", false },
        { "--simulated-device=6e001200 --page=patch", 0x6E001200u, "patch", false },
        { "--simulated-device=", std::nullopt, "", true },
        { "--simulated-device=12345678A", std::nullopt, "", true },
        { "--simulated-device=xyz", std::nullopt, "", true },
        { "--page=mixer", std::nullopt, "mixer", true },
        { "--frobnicate", std::nullopt, "", true },
        { "some-file.vptc", std::nullopt, "", false }, // not an option: left to the program
    };
    for (const auto& c : cases)
    {
        // Splits at white space and respects quotes; the empty line gives no arguments at all.
        const auto options = StartOptions::parse (juce::StringArray::fromTokens (c.line, true));
        EXPECT_EQ (options.simulatedDeviceId, c.device) << c.line;
        EXPECT_EQ (options.page, c.page) << c.line;
        EXPECT_EQ (options.error.isNotEmpty(), c.error) << c.line;
    }
    const auto shot = StartOptions::parse ({ "--screenshot=out/a.png", "--state=message", "--list-states" });
    EXPECT_EQ (shot.screenshotPath, "out/a.png");
    EXPECT_EQ (shot.state, "message");
    EXPECT_TRUE (shot.listStates);
    EXPECT_EQ (StartOptions::pageNumber ("ir"), 4);
}

TEST (StartOptions, TourOptions)
{
    struct Case
    {
        const char* line;
        const char* folder;
        juce::StringArray skip;
        bool error;
    };
    const Case cases[] = {
        { "--tour=out/tour", "out/tour", {}, false },
        { "--tour=out --tour-skip=editor", "out", { "editor" }, false },
        { "--tour=out --tour-skip=editor,news", "out", { "editor", "news" }, false },
        { "--tour=out --tour-skip=mixer", "out", {}, true },
        { "--tour", "", {}, true },
        { "--tour=", "", {}, true },
    };
    for (const auto& c : cases)
    {
        const auto options = StartOptions::parse (juce::StringArray::fromTokens (c.line, true));
        EXPECT_EQ (options.tourFolder, c.folder) << c.line;
        // The skip list is compared for accepted lines only; what a refused line leaves in it is
        // not fixed here.
        if (! c.error)
        {
            EXPECT_EQ (options.tourSkip, c.skip) << c.line;
        }
        EXPECT_EQ (options.error.isNotEmpty(), c.error) << c.line;
    }
    EXPECT_EQ (StartOptions::parse ({ "--tour-server-log=run/server.out" }).tourServerLog, "run/server.out");
}
