/*
 * Checks how ErrorReporter keeps, returns and prints error texts: oldest first, with "-" as the
 * last error of an empty list, a text for each kind of exception, and copies that take nothing
 * over. The last test is compiled only without NDEBUG and reads the debug log through CapturedLog.
 */
#include "protocol/support/DebugLog.h"
#include "protocol/link/ErrorReporter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
struct CapturedLog
{
    CapturedLog()
    {
        // The sink captures this object, so the destructor has to remove it before text is gone.
        setDebugLogSink ([this] (const std::string& line) { text += line; });
    }
    ~CapturedLog() { setDebugLogSink ({}); }
    std::string text;
};
} // namespace

TEST (ErrorReporter, KeepsTextsOldestFirst)
{
    ErrorReporter reporter;
    EXPECT_EQ (reporter.getLastError(), "-");
    reporter.addError ("first");
    reporter.addError ("second");
    EXPECT_EQ (reporter.getLastError(), "second");
    EXPECT_EQ (reporter.getErrors(), (std::vector<std::string> { "first", "second" }));
    reporter.clearErrors();
    EXPECT_EQ (reporter.getLastError(), "-");
}

TEST (ErrorReporter, RecordsEveryKindOfException)
{
    ErrorReporter reporter;
    // A null exception pointer adds no entry, so the list still counts as empty.
    reporter.addError (std::exception_ptr());
    EXPECT_EQ (reporter.getLastError(), "-");

    reporter.addError (std::make_exception_ptr (std::runtime_error ("device said no")));
    EXPECT_EQ (reporter.getLastError(), "device said no");

    reporter.addError (std::make_exception_ptr (4)); // the server layer throws bare codes
    EXPECT_EQ (reporter.getLastError(), "ERROR: unknown exception");
}

TEST (ErrorReporter, CopiesStartEmpty)
{
    ErrorReporter original;
    original.addError ("kept");
    ErrorReporter copy (original);
    EXPECT_EQ (copy.getLastError(), "-");

    ErrorReporter assigned;
    assigned.addError ("own");
    // Assignment leaves the target's own list alone: "own" stays and "kept" does not come over.
    assigned = original;
    EXPECT_EQ (assigned.getLastError(), "own");
}

#if ! defined(NDEBUG)
TEST (ErrorReporter, ReportAndLogNeverUseTextAsFormat)
{
    CapturedLog log;
    ErrorReporter reporter;
    reporter.printReport ("Link");
    EXPECT_EQ (log.text, "Link: no errors\n");

    log.text.clear();
    // Used as a printf format, %s and %n would read and write through arguments that do not exist.
    reporter.addError ("bad %s %n name");
    reporter.addError ("two");
    EXPECT_EQ (log.text, "bad %s %n name\ntwo\n");

    log.text.clear();
    reporter.printReport ("Link");
    EXPECT_EQ (log.text, "Link errors:\n\t0: bad %s %n name\n\t1: two\n");
}
#endif
