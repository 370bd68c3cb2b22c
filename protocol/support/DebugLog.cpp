/*
 * Formats a printf-style message and passes it to one process-wide sink, or to stderr while none
 * is installed.
 */
#include "protocol/support/DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace
{
std::mutex& sinkLock()
{
    static std::mutex lock;
    return lock;
}

std::function<void (const std::string&)>& sinkFunction()
{
    static std::function<void (const std::string&)> sink;
    return sink;
}
} // namespace

void setDebugLogSink (std::function<void (const std::string&)> sink)
{
    std::lock_guard<std::mutex> guard (sinkLock());
    sinkFunction() = std::move (sink);
}

void debugLog ([[maybe_unused]] const char* format, ...)
{
#if ! defined(NDEBUG)
    if (format == nullptr)
        return;

    va_list args;
    va_start (args, format);
    va_list copy;
    // Measuring the length uses up an argument list, so that pass gets a copy and the writing pass
    // keeps the original.
    va_copy (copy, args);
    const int needed = std::vsnprintf (nullptr, 0, format, copy);
    va_end (copy);

    std::string text;
    if (needed > 0)
    {
        std::vector<char> buffer ((size_t) needed + 1);
        std::vsnprintf (buffer.data(), buffer.size(), format, args);
        text.assign (buffer.data(), (size_t) needed);
    }
    va_end (args);

    // The sink runs with this lock held, so a sink must not call debugLog or setDebugLogSink: the
    // mutex is not recursive.
    std::lock_guard<std::mutex> guard (sinkLock());
    if (sinkFunction())
        sinkFunction() (text);
    else
        std::fputs (text.c_str(), stderr);
#endif
}
