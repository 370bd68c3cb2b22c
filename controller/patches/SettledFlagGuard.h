#pragma once

#include <atomic>

// Clears the editing-patch-settled flag while a device message is decoded into the editing
// patch, and gives it its saved value back on every way out, exceptions included.
class SettledFlagGuard
{
public:
    explicit SettledFlagGuard (std::atomic<bool>& settledFlag) : flag (settledFlag), saved (settledFlag.exchange (false)) {}
    ~SettledFlagGuard() { flag = saved; }

    SettledFlagGuard (const SettledFlagGuard&) = delete;
    SettledFlagGuard& operator= (const SettledFlagGuard&) = delete;

private:
    std::atomic<bool>& flag;
    const bool saved;
};
