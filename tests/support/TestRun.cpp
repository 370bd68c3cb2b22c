/*
 * Sets up and takes down the process-wide state a test program needs: locale, GoogleTest and the
 * JUCE logger.
 */
#include "support/TestRun.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <clocale>
#include <iostream>

namespace strumwell::test
{
void TestRun::FailOnJuceAssert::logMessage (const juce::String& message)
{
    if (message.startsWith ("JUCE Assertion failure"))
        ADD_FAILURE() << message;
    else
        std::cerr << message << std::endl;
}

TestRun::Utf8Locale::Utf8Locale()
{
    // setlocale returns null when the system lacks that locale; the environment's own is then
    // tried.
    if (std::setlocale (LC_CTYPE, "C.UTF-8") == nullptr)
        std::setlocale (LC_CTYPE, "");
}

TestRun::TestRun (int& argc, char** argv, Options options)
{
    ::testing::InitGoogleTest (&argc, argv);
    // JUCE takes a process with a createInstance function for a standalone application. The
    // function itself creates none.
    if (options.xErrorHandlers)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::Logger::setCurrentLogger (&logger);
}

TestRun::~TestRun()
{
    // JUCE does not own the logger, so it must let go before the member is destroyed.
    juce::Logger::setCurrentLogger (nullptr);
}
} // namespace strumwell::test
