/*
 * Gives tests a disposable home folder, a bounded way to run the JUCE message loop, and the text
 * of an expected exception.
 */
#include "support/TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace strumwell::test
{
TemporaryHome::TemporaryHome()
{
    const char* tmp = std::getenv ("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X's in place, so
    // afterwards pattern holds the real path.
    std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/strumwell-home-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary HOME");
    root = pattern;

    setenv ("HOME", root.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (root + "/.cache").c_str(), 1);
    setenv ("XDG_DOCUMENTS_DIR", (root + "/Documents").c_str(), 1);
    std::filesystem::create_directories (root + "/.config");
    std::filesystem::create_directories (root + "/Documents");
}

TemporaryHome::~TemporaryHome()
{
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which must not happen in
    // a destructor.
    std::filesystem::remove_all (root, ignored);
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        // Checked once more, as the condition may have come true since the loop tested it.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();
        // Short 5 ms slices let the condition be tested again soon. A condition that stays false
        // turns the call into a plain pause.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

std::string thrownText (const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& e)
    {
        // Other exception types pass through to the caller.
        return e.what();
    }
    return "(nothing thrown)";
}
} // namespace strumwell::test
