/*
 * Keeps one main window for the windowed tests and moves it between connected and disconnected by
 * plugging and unplugging the simulated device. The window is built on first use, and the picture
 * call builds it too if no test has asked for it yet. State changes are waited for by running the
 * message loop with a time limit, so a controller that does not follow gives false instead of a
 * hang.
 */
#include "SharedWindow.h"

#include "UiTestEnvironment.h"
#include "app/shell/MainWindow.h"
#include "app/demo/ScreenshotTaker.h"
#include "app/demo/SimulatedDevicePlug.h"
#include "controller/core/SW.h"
#include "sim/SimulatedDevice.h"
#include "support/TestEnvironment.h"

#include <memory>

namespace strumwell::test
{
namespace
{
std::unique_ptr<MainWindow>& holder()
{
    static std::unique_ptr<MainWindow> window;
    return window;
}
} // namespace

MainWindow& sharedWindow()
{
    auto& window = holder();
    if (window == nullptr)
    {
        window = std::make_unique<MainWindow> ("VEXO Strumwell");
        // The result is not used: a window that is still not showing after 3 seconds is returned
        // all the same.
        runMessageLoopUntil ([&] { return window->isShowing(); }, 3000);
    }
    return *window;
}

bool connectSharedWindow (int timeoutMs)
{
    sharedWindow();
    UiTestEnvironment::device().plug();
    const bool connected = runMessageLoopUntil ([] { return SW::getInstance()->isConnected(); }, timeoutMs);
    if (! connected)
        fprintf (stderr, "not connected: state %d, last error %s\n", (int) SW::getInstance()->getState(),
                 SW::getInstance()->getLastError().c_str());
    // Up to three waits run one after another, each with the full timeoutMs, so the default of
    // 30000 can add up to 90 seconds.
    return connected && runMessageLoopUntil ([] { return SW::getInstance()->isConnected(); }, timeoutMs)
           && runMessageLoopUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; },
                                   timeoutMs);
}

bool disconnectSharedWindow (int timeoutMs)
{
    UiTestEnvironment::device().unplug();
    return runMessageLoopUntil ([] { return ! SW::getInstance()->isConnected(); }, timeoutMs);
}

void destroySharedWindow()
{
    // Open dialogs are cancelled first, so that none is left over the window when it is deleted.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    runMessageLoopUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 2000);
    holder().reset();
}

void saveSharedWindowPicture (const char* name)
{
    runMessageLoopUntil ([] { return false; }, 300); // the reactions' repaints and the dialogs' first paint
    ScreenshotTaker::writePng (ScreenshotTaker::snapshot (sharedWindow()),
                               juce::File (UiTestEnvironment::screenshotFolder()).getChildFile (juce::String (name) + ".png"));
}
} // namespace strumwell::test
