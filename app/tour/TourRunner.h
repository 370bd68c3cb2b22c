#pragma once

#include "app/tour/TourStep.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class MainWindow;

// Drives the tour on the message thread: waits for the device to connect, then for each step
// clicks its page's button in the navigation bar, runs its stages and writes a PNG of the window
// into the folder. Quits the program: exit 0 when every check held, 1 at the first that did not
// (named on stderr), 3 when the device never connected.
class TourRunner : private juce::Timer
{
public:
    TourRunner (MainWindow& window, juce::File folder, std::vector<std::unique_ptr<TourStep>> steps,
                int connectTimeoutMs = 90000);
    ~TourRunner() override;

private:
    void timerCallback() override;
    void startStep();
    void startStage();
    bool runStage(); // false once the tour has finished
    void fail (const juce::String& check, const juce::String& why = {});
    void finish (int exitCode);

    MainWindow& window;
    const juce::File folder;
    std::vector<std::unique_ptr<TourStep>> steps;
    size_t stepIndex = 0;
    std::vector<TourStage> stages;
    size_t stageIndex = 0;
    bool acted = false;
    juce::uint32 stageDeadline = 0;
    const juce::uint32 connectDeadline;
    bool connected = false;
    bool finished = false;
};
