#include "app/shell/ControllerCalls.h"

#include "controller/core/SW.h"
#include "protocol/support/DebugLog.h"

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace
{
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
// The screen-change call is built beside this code; until the controller has it, a page switch
// only logs that the device was not told.
template <typename Controller, typename = void>
struct HasScreenChange : std::false_type
{
};
template <typename Controller>
struct HasScreenChange<Controller, std::void_t<decltype (std::declval<Controller&>().appScreenChange (0u, false))>>
    : std::true_type
{
};

template <typename Controller>
void tellScreen (Controller& controller, unsigned screen)
{
    if constexpr (HasScreenChange<Controller>::value)
        controller.appScreenChange (screen, false);
    else
        debugLog ("appScreenChange (%u): not sent, the controller has no screen change yet\n", screen);
}
} // namespace

void ControllerCalls::appScreenChange (unsigned screen)
{
    guarded ("appScreenChange", [screen] { tellScreen (*SW::getInstance(), screen); });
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
