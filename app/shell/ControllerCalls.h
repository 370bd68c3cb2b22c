#pragma once

// The controller operations the shell runs on page switches and commands, each guarded: what
// the controller throws is logged and the caller carries on.
namespace ControllerCalls
{
void appScreenChange (unsigned screen);
void enterEditorPage();
void leaveEditorPage();
void allInitialize();
} // namespace ControllerCalls
