/*
 * Tells the device about tuner and screen switches. Tuner requests are queued without waiting for
 * a result; screen changes go out only while connected, and a screen that needs no command counts
 * as success.
 */
#include "controller/core/SW.h"

#include "protocol/support/DebugLog.h"

namespace
{
constexpr int64_t enterTunerId = 0x640B;
constexpr int64_t leaveTunerId = 0x640C;
constexpr int64_t enterAsyncId = 0x52;
constexpr int64_t screenChangeId = 0xF00022;
} // namespace

void SW::switchTuner (int command)
{
    if (command != 0 && command != 1)
        return;
    CommandRequest request;
    request.id = command == 0 ? enterTunerId : leaveTunerId;
    enqueue (request);
}

bool SW::appScreenChange (unsigned screen, bool wait)
{
    if (getState() != DeviceState::Connected)
        return true;

    // These screens send the enter-async command instead of a screen number, and on an embedded
    // device the call waits for it even when wait is false.
    if (screen == 8 || screen == 9 || screen == 11)
    {
        if (! isEmbedded())
            return true;
        CommandRequest request;
        request.id = enterAsyncId;
        try
        {
            executeChecked (request);
        }
        catch (const std::exception& e)
        {
            // The page switch that asks is no place for an exception.
            debugLog ("Error changing to screen %u: %s\n", screen, e.what());
            return false;
        }
        return true;
    }
    if (screen == 10)
        return true;

    CommandRequest request;
    request.id = screenChangeId;
    request.params[0] = (uint8_t) screen;
    if (! wait)
    {
        // True here means queued: a later failure does not reach the caller.
        enqueue (request);
        return true;
    }
    try
    {
        executeChecked (request);
    }
    catch (const std::exception& e)
    {
        debugLog ("Error changing to screen %u: %s\n", screen, e.what());
        return false;
    }
    return true;
}
