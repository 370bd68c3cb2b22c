#include "controller/core/SW.h"

#include "protocol/support/DebugLog.h"

// What the maintenance operations share: one at a time, and the commands whose outcome does
// not matter.
bool SW::beginMaintenance (const char* what)
{
    bool expected = false;
    if (maintenanceBusy.compare_exchange_strong (expected, true))
        return true;
    debugLog ("%s refused: another emulation change or initialisation is running\n", what);
    return false;
}

void SW::executeUnchecked (int64_t id)
{
    CommandRequest request;
    request.id = id;
    execute (request);
}
