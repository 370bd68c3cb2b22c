#pragma once

#include <string>

namespace platform
{
// Environment variable that points the program at another resources folder (tests, the demo run).
constexpr const char* resourcesFolderVariable = "STRUMWELL_RESOURCES_DIR";

// The install's resources folder as an absolute path: the variable above when it is set and not
// empty (a relative value is taken from the working folder), else "resources" beside the
// executable. Never empty, even when the folder does not exist.
std::string resourcesFolderPath();
} // namespace platform
