/*
 * Runs the GoogleTest suite with JUCE's GUI, the application properties and the program's look set
 * up around it, and returns the suite's result.
 */
#include "ui/look/StrumwellLookAndFeel.h"
#include "protocol/support/ApplicationProperties.h"
#include "support/TestRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    strumwell::test::TestRun::Options options;
    options.xErrorHandlers = true;
    const strumwell::test::TestRun run (argc, argv, options);
    juce::ScopedJuceInitialiser_GUI juce;
    configureApplicationProperties ("VEXO Strumwell");
    int result = 0;
    {
        StrumwellLookAndFeel look;
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        result = RUN_ALL_TESTS();
        // JUCE must stop using look before the scope ends and destroys it.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    closeApplicationProperties();
    return result;
}
