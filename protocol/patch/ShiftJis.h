#pragma once

#include <string>

// Converts a device text between Shift-JIS (the code page the device uses, where backslash and
// tilde stay ASCII) and UTF-8. An empty text gives an empty text; a source that is not valid in
// its own encoding comes back unchanged; a text with a character that has no form in the target
// encoding gives an empty text. The result ends at its first zero byte.
std::string convertShiftJis (const std::string& text, bool toUtf8);
