#include "support/TestRun.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    const strumwell::test::TestRun run (argc, argv);
    juce::ScopedJuceInitialiser_GUI juce; // the main thread is the message thread
    return RUN_ALL_TESTS();
}
