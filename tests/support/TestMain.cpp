#include "support/FreshEffectRecords.h"
#include "support/TestRun.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    const strumwell::test::TestRun run (argc, argv);
    juce::ScopedJuceInitialiser_GUI juce; // the main thread is the message thread
#ifdef STRUMWELL_FRESH_EFFECT_RECORDS
    strumwell::test::FreshEffectRecords::install(); // the core tests: each test as in a new process
#endif
    return RUN_ALL_TESTS();
}
