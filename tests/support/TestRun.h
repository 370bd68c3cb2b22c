#pragma once

#include "support/TestEnvironment.h"

#include <juce_core/juce_core.h>

namespace strumwell::test
{
// What every test program's main does around its tests, made first thing in main: the UTF-8
// character locale, a temporary home before anything reads a path (nothing a test does may touch
// the real user's files), GoogleTest's arguments, and JUCE assertions counted as test failures.
class TestRun
{
public:
    struct Options
    {
        // JUCE installs its X error handlers only for a program it runs; without them Xlib's own
        // handler ends the process on the first harmless error of a window-manager-less X server.
        bool xErrorHandlers = false;
    };

    TestRun (int& argc, char** argv, Options options);
    TestRun (int& argc, char** argv) : TestRun (argc, argv, Options {}) {}
    ~TestRun();
    TestRun (const TestRun&) = delete;
    TestRun& operator= (const TestRun&) = delete;

private:
    // A JUCE assertion is a test failure, not a line on stderr.
    struct FailOnJuceAssert : juce::Logger
    {
        void logMessage (const juce::String& message) override;
    };

    struct Utf8Locale
    {
        Utf8Locale();
    };

    Utf8Locale locale;
    TemporaryHome home;
    FailOnJuceAssert logger;
};
} // namespace strumwell::test
