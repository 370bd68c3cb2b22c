/*
 * Supplies the system clock through callbacks that read it on each call.
 */
#include "library/store/PoolClock.h"

PoolClock PoolClock::system()
{
    return { [] { return juce::Time::currentTimeMillis(); }, [] { return juce::Time::getCurrentTime(); } };
}
