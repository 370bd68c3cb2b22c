#include "support/TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <clocale>
#include <iostream>

namespace
{
// A JUCE assertion is a test failure, not a line on stderr.
struct FailOnJuceAssert : juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
        else
            std::cerr << message << std::endl;
    }
};
} // namespace

int main (int argc, char** argv)
{
    if (std::setlocale (LC_CTYPE, "C.UTF-8") == nullptr)
        std::setlocale (LC_CTYPE, "");

    // Before anything reads a path: nothing a test does may touch the real user's files.
    strumwell::test::TemporaryHome home;

    ::testing::InitGoogleTest (&argc, argv);
    FailOnJuceAssert logger;
    juce::Logger::setCurrentLogger (&logger);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce; // the main thread is the message thread
        result = RUN_ALL_TESTS();
    }
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
