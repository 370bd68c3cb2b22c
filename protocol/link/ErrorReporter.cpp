/*
 * Keeps a bounded list of error texts under one mutex and logs each text as it comes in. The
 * exception form unwraps its pointer and ends in the text form, so both share the same trimming.
 * Readers get copies, not references into the list.
 */
#include "protocol/link/ErrorReporter.h"

#include "protocol/support/DebugLog.h"

void ErrorReporter::addError (const std::string& text)
{
    debugLog ("%s\n", text.c_str());
    std::lock_guard<std::mutex> guard (lock);
    // Trimming comes before the push, so the list never exceeds keptLines: with 256 held, 256 -
    // 256 + 1 = 1 oldest line goes and the new one makes 256 again.
    if (errors.size() >= keptLines)
        errors.erase (errors.begin(), errors.begin() + (std::ptrdiff_t) (errors.size() - keptLines + 1));
    errors.push_back (text);
}

void ErrorReporter::addError (std::exception_ptr error)
{
    if (error == nullptr)
        return;
    try
    {
        std::rethrow_exception (error);
    }
    catch (const std::exception& e)
    {
        addError (std::string (e.what()));
    }
    catch (...)
    {
        addError (std::string ("ERROR: unknown exception"));
    }
}

std::string ErrorReporter::getLastError() const
{
    std::lock_guard<std::mutex> guard (lock);
    return errors.empty() ? std::string ("-") : errors.back();
}

std::vector<std::string> ErrorReporter::getErrors() const
{
    std::lock_guard<std::mutex> guard (lock);
    return errors;
}

void ErrorReporter::clearErrors()
{
    std::lock_guard<std::mutex> guard (lock);
    errors.clear();
}

void ErrorReporter::printReport (const std::string& name) const
{
    // Printing from a copy keeps the lock free while the lines are logged.
    const auto copy = getErrors();
    if (copy.empty())
    {
        debugLog ("%s: no errors\n", name.c_str());
        return;
    }
    debugLog ("%s errors:\n", name.c_str());
    for (size_t i = 0; i < copy.size(); ++i)
        debugLog ("\t%d: %s\n", (int) i, copy[i].c_str());
}
