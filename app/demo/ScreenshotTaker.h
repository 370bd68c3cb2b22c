#pragma once

#include "app/demo/ScreenConditions.h"
#include "protocol/link/DeviceState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class MainWindow;

// Waits until the window shows what was asked (a controller state, else the first paint), runs
// the set-up, waits for what the picture must show, lets the window settle, writes the PNG and
// quits the program: exit 0, 1 when the PNG cannot be written, 3 when the state was not reached
// in time, 4 when what it must show did not come in time (each failure says what it waited for).
class ScreenshotTaker : private juce::Timer
{
public:
    ScreenshotTaker (MainWindow& window, juce::File target, std::optional<DeviceState> waitFor,
                     std::function<void (MainWindow&)> setUp,
                     std::vector<ScreenConditions::Condition> shows = {}, int timeoutMs = 180000);

    // The window and every other window of the program above it, in the window's coordinates.
    static juce::Image snapshot (juce::Component& window);
    static bool writePng (const juce::Image& image, const juce::File& file);

private:
    void timerCallback() override;
    void finish (int exitCode);

    MainWindow& window;
    const juce::File target;
    const std::optional<DeviceState> waitFor;
    std::function<void (MainWindow&)> setUp;
    std::vector<ScreenConditions::Condition> shows;
    const juce::uint32 deadline;
    bool setUpDone = false;
    juce::uint32 settleUntil = 0;
};
