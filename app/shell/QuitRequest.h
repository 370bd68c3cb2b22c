#pragma once

#include <functional>

// The quit request: cancels every modal component; with none open it quits, otherwise it asks
// again 200 ms later (a timer that deletes itself), until nothing modal is left.
namespace QuitRequest
{
using QuitFunction = std::function<void()>;

// Quits with JUCEApplication::quit.
void run();
// Quits with the given function (tests).
void run (QuitFunction quit);
} // namespace QuitRequest
