#include "app/look/StrumwellLookAndFeel.h"
#include "protocol/support/ApplicationProperties.h"
#include "support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <clocale>
#include <iostream>

namespace
{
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
    strumwell::test::TemporaryHome home;
    ::testing::InitGoogleTest (&argc, argv);
    // JUCE installs its X error handlers only for a program it runs.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    FailOnJuceAssert logger;
    juce::Logger::setCurrentLogger (&logger);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        configureApplicationProperties ("VEXO Strumwell");
        {
            StrumwellLookAndFeel look;
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
            result = RUN_ALL_TESTS();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }
        closeApplicationProperties();
    }
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
