#pragma once

#include "app/shell/StartOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MainWindow;
class ScreenshotTaker;
class SimulatedDevicePlug;
class TourRunner;

// The program: one instance at a time, its settings and language, the main window and, when
// asked on the command line, a simulated device and a screenshot run.
class StrumwellApplication : public juce::JUCEApplication
{
public:
    StrumwellApplication();
    ~StrumwellApplication() override;

    const juce::String getApplicationName() override { return "VEXO Strumwell"; }
    const juce::String getApplicationVersion() override { return "7.3.0.130"; }
    // One session at a time; screenshot runs (their own HOME each) may run beside one, since
    // JUCE's instance lock is machine-wide (/var/tmp), not per user or TMPDIR.
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    MainWindow* getMainWindow() const { return mainWindow.get(); }

private:
    bool startScreenshot (const StartOptions& options);

    std::unique_ptr<SimulatedDevicePlug> simulatedDevice;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<ScreenshotTaker> screenshot;
    std::unique_ptr<TourRunner> tour;
};
