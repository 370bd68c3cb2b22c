#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MainWindow;

// Waits until the window shows what was asked (Connected when a device is plugged, else the
// first paint), runs the set-up, lets the window settle, writes the PNG and quits the program:
// exit 0, 1 when the PNG cannot be written, 3 when the device did not connect in time.
class ScreenshotTaker : private juce::Timer
{
public:
    ScreenshotTaker (MainWindow& window, juce::File target, bool waitForDevice,
                     std::function<void (MainWindow&)> setUp, int connectTimeoutMs = 60000);

    // The window and every other window of the program above it, in the window's coordinates.
    static juce::Image snapshot (juce::Component& window);
    static bool writePng (const juce::Image& image, const juce::File& file);

private:
    void timerCallback() override;
    void finish (int exitCode);

    MainWindow& window;
    const juce::File target;
    const bool waitForDevice;
    std::function<void (MainWindow&)> setUp;
    const juce::uint32 deadline;
    juce::uint32 settleUntil = 0;
};
