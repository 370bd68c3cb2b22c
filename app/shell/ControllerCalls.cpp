/*
 * Forwards each shell request to the controller singleton through one wrapper that turns
 * exceptions into log lines, so callers never learn of a failure.
 */
#include "app/shell/ControllerCalls.h"

#include "controller/core/SW.h"
#include "protocol/support/DebugLog.h"

#include <exception>
#include <functional>
#include <utility>

namespace
{
// The lambdas fetch the singleton inside the call, so an exception from getInstance() is caught
// too. The second handler covers types not derived from std::exception.
void guarded (const char* what, const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::exception& e)
    {
        debugLog ("%s failed: %s\n", what, e.what());
    }
    catch (...)
    {
        debugLog ("%s failed\n", what);
    }
}
} // namespace

void ControllerCalls::appScreenChange (unsigned screen)
{
    guarded ("appScreenChange", [screen] { SW::getInstance()->appScreenChange (screen, false); });
}

void ControllerCalls::enterEditorPage()
{
    guarded ("EnterEditorPage", [] { SW::getInstance()->EnterEditorPage(); });
}

void ControllerCalls::leaveEditorPage()
{
    guarded ("LeaveEditorPage", [] { SW::getInstance()->LeaveEditorPage(); });
}

void ControllerCalls::allInitialize()
{
    guarded ("AllInitialize", [] { SW::getInstance()->AllInitialize(); });
}
