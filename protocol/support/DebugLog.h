#pragma once

#include <functional>
#include <string>

// printf-style diagnostic log. Development builds write to stderr (or to the installed sink);
// release builds write nothing. Outside text goes in as an argument ("%s"), never as the format.
void debugLog (const char* format, ...)
#if defined(__GNUC__)
    __attribute__ ((format (printf, 1, 2)))
#endif
    ;

// Replaces where development builds send the log (tests capture it); an empty function restores stderr.
void setDebugLogSink (std::function<void (const std::string&)> sink);
