#pragma once

class MainWindow;

namespace strumwell::test
{
// The one main window of a windowed test run. The controller's link stops with the window's
// content and cannot start again, so every windowed suite that needs the device shares it.
MainWindow& sharedWindow();
// Waits (bounded) until the controller reports Connected; plugs the test device first.
bool connectSharedWindow (int timeoutMs = 30000);
bool disconnectSharedWindow (int timeoutMs = 10000);
void destroySharedWindow();
// A picture of the shared window (and any dialog over it) in the screenshot folder.
void saveSharedWindowPicture (const char* name);
} // namespace strumwell::test
