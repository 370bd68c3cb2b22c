#pragma once

#include <gtest/gtest.h>

namespace strumwell::test
{
// The effect registry keeps its records for the whole process (pointers into it never dangle),
// so a record one test loaded, or failed to load, would be found again by the next test's lists.
// Before each test, when no effect list is alive any more, every record is retired: renamed and
// renumbered so that no lookup finds it, as in a new process. A program whose lists outlive a
// test (a shared window's controller) keeps its records.
class FreshEffectRecords : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart (const ::testing::TestInfo&) override;

    // Installs the listener in GoogleTest's list (which owns it).
    static void install();
};
} // namespace strumwell::test
