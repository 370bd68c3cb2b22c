#pragma once

#include <cstdint>

// How the simulated device ends an operation that it reports with its own status message.
struct CompletionSwitch
{
    enum class Mode
    {
        Normal, // the status after delayMs
        Never,  // no status at all
        Late,   // the status after lateDelayMs
        Bad     // a failure status after delayMs
    };

    Mode mode = Mode::Normal;
    int delayMs = 20;
    int lateDelayMs = 2000;
    uint8_t badStatus = 0x0B;

    // Whether a status goes out, and which after how long.
    bool sends() const { return mode != Mode::Never; }
    int delay() const { return mode == Mode::Late ? lateDelayMs : delayMs; }
    uint8_t status() const { return mode == Mode::Bad ? badStatus : (uint8_t) 0; }
};
