#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

// The store's time: milliseconds for file names, local time for group names. Tests set both.
struct PoolClock
{
    std::function<int64_t()> millis;
    std::function<juce::Time()> localTime;

    static PoolClock system();
};
