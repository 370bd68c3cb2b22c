#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class MainWindow;

// The named set-ups a screenshot can show: which device is plugged, which page is shown and what
// is done before the picture is taken. Later work adds rows for its own panels.
struct ScreenState
{
    const char* name;
    bool simulatedDevice;           // run with the simulated device (and wait for Connected)
    const char* page;               // the page shown, by its --page name
    std::function<void (MainWindow&)> setUp; // after Connected (or the first paint); may be empty
};

const std::vector<ScreenState>& screenStates();
const ScreenState* findScreenState (const juce::String& name);
