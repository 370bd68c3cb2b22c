#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <vector>

// The error texts of one object, oldest first, so that it can say later what went wrong
// even when the exception was caught far away.
class ErrorReporter
{
public:
    // Only the newest lines are kept: a flood of failures must not grow the list without end.
    static constexpr size_t keptLines = 256;

    ErrorReporter() = default;
    virtual ~ErrorReporter() = default;

    // A copy starts with an empty list; an assigned object keeps its own.
    ErrorReporter (const ErrorReporter&) {}
    ErrorReporter& operator= (const ErrorReporter&) { return *this; }

    void addError (const std::string& text);
    void addError (std::exception_ptr error);
    std::string getLastError() const;
    std::vector<std::string> getErrors() const;
    void clearErrors();
    void printReport (const std::string& name) const;

private:
    mutable std::mutex lock;
    std::vector<std::string> errors;
};
