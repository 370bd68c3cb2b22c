#include "app/shell/StrumwellApplication.h"

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/prctl.h>

namespace
{
// The web view runs this program again as its WebKit process; that process goes when the program
// does, also when the program is killed (else it would wait on its pipe for good).
[[maybe_unused]] const bool webViewProcessEndsWithTheProgram = [] {
    std::ifstream in ("/proc/self/cmdline", std::ios::binary);
    const std::string line ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (line.find (std::string ("\0--juce-gtkwebkitfork-child\0", 28)) != std::string::npos)
        prctl (PR_SET_PDEATHSIG, SIGTERM);
    return true;
}();
} // namespace

START_JUCE_APPLICATION (StrumwellApplication)
