/*
 * Polls every 100 ms and moves through three phases: wait for the starting state and run the
 * set-up once, wait for the conditions, then settle before the picture. The work is done in short
 * timer callbacks, so the window goes on handling messages between them. One deadline, counted
 * from construction, covers both waits but not the settling.
 */
#include "app/demo/ScreenshotTaker.h"

#include "app/shell/MainWindow.h"
#include "app/demo/ScreenGrab.h"
#include "controller/core/SW.h"

#include <iostream>

ScreenshotTaker::ScreenshotTaker (MainWindow& w, juce::File file, std::optional<DeviceState> state,
                                  std::function<void (MainWindow&)> s, std::vector<ScreenConditions::Condition> c,
                                  int timeoutMs)
    : window (w), target (std::move (file)), waitFor (state), setUp (std::move (s)), shows (std::move (c)),
      deadline (juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs)
{
    startTimer (100);
}

juce::Image ScreenshotTaker::snapshot (juce::Component& mainWindow)
{
    // At scale 1 image pixels equal component coordinates, so the offsets used below need no
    // conversion.
    auto image = mainWindow.createComponentSnapshot (mainWindow.getLocalBounds(), true, 1.0f);
    ScreenGrab::drawWebViews (mainWindow, image); // another process draws them
    juce::Graphics g (image);
    // Dialogs are windows of their own: draw each visible one where it stands over the window.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* other = desktop.getComponent (i);
        if (other == &mainWindow || other == nullptr || ! other->isVisible())
            continue;
        const auto offset = other->getScreenPosition() - mainWindow.getScreenPosition();
        g.drawImageAt (other->createComponentSnapshot (other->getLocalBounds(), true, 1.0f), offset.x, offset.y);
    }
    return image;
}

bool ScreenshotTaker::writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so without this the new PNG would follow the
    // old bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

void ScreenshotTaker::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    // Zero means settling has not begun. Once it is set, neither the conditions nor the deadline
    // are looked at again.
    if (settleUntil != 0)
    {
        if (now >= settleUntil)
            finish (writePng (snapshot (window), target) ? 0 : 1);
        return;
    }
    if (! setUpDone)
    {
        // Only the state at this tick counts, so one that comes and goes between two ticks is
        // missed.
        const bool ready = waitFor ? SW::getInstance()->getState() == *waitFor : window.isShowing();
        if (! ready)
        {
            if (now >= deadline)
            {
                std::cerr << "screenshot: gave up waiting for "
                          << (waitFor ? "the device state " + juce::String ((int) *waitFor) : juce::String ("the window"))
                          << "\n";
                finish (3);
            }
            return;
        }
        // The set-up must return without running a modal loop: setUpDone is still false here, so a
        // tick inside such a loop could run it again.
        if (setUp)
            setUp (window);
        setUpDone = true;
    }
    // Asked before the deadline is compared, so a condition met late still leads to a picture.
    if (const auto unmet = ScreenConditions::firstUnmet (window, shows); unmet.isNotEmpty())
    {
        if (now >= deadline)
        {
            std::cerr << "screenshot: gave up waiting for " << unmet << "\n";
            finish (4);
        }
        return;
    }
    settleUntil = now + 700; // the state's reactions and the dialogs' first paint
}

void ScreenshotTaker::finish (int exitCode)
{
    // quit returns before the program has ended, so a running timer could still take another
    // picture.
    stopTimer();
    juce::JUCEApplicationBase::getInstance()->setApplicationReturnValue (exitCode);
    juce::JUCEApplicationBase::quit();
}
