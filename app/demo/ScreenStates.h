#pragma once

#include "app/demo/ScreenConditions.h"
#include "protocol/link/DeviceState.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

class MainWindow;

// The named set-ups a screenshot can show: which device is plugged, which page is shown and what
// is done before the picture is taken. Later work adds rows for its own panels.
struct ScreenState
{
    const char* name;
    bool simulatedDevice;           // run with the simulated device
    const char* page;               // the page shown, by its --page name
    std::function<void (MainWindow&)> setUp; // once the state is reached; may be empty
    std::optional<DeviceState> waitFor {};   // the controller state to wait for; none: the first paint
    int connectSettleMs = -1;                // the simulated link's settle time; -1: the demo's
    double linkBytesPerSecond = 0.0;         // above 0: the simulated link is that slow
    const char* language = nullptr;          // stored as the "language" setting before start-up
    uint32_t deviceId = 0;                   // the simulated model; 0: the default one
    const char* firmware = nullptr;          // the simulated device's firmware version; null: its own
    // What the picture must show once the set-up has run (filled in by screenStates()).
    std::vector<ScreenConditions::Condition> shows {};
};

const std::vector<ScreenState>& screenStates();
const ScreenState* findScreenState (const juce::String& name);
