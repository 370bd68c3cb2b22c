#pragma once

#include <functional>
#include <string>

namespace strumwell::test
{
// Points HOME and the XDG folders at a fresh temporary folder for the life of the process,
// and removes it afterwards.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    const std::string& path() const { return root; }

private:
    std::string root;
};

// Runs the JUCE message loop until the condition holds or the time limit passes.
// Returns whether the condition held. Call it on the message thread.
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

// The message of the std::runtime_error the call throws, or "(nothing thrown)".
std::string thrownText (const std::function<void()>& call);
} // namespace strumwell::test
