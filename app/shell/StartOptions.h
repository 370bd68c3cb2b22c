#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

// What the command line asks of a run: a simulated device instead of the system's MIDI ports,
// and a screenshot of the window (of a page, of a named state) instead of a session.
struct StartOptions
{
    std::optional<uint32_t> simulatedDeviceId; // --simulated-device[=<hex id>], default 6E001000
    juce::String screenshotPath;               // --screenshot=<png>
    juce::String page;                         // --page=<effect|patch|editor|news|ir>
    juce::String state;                        // --state=<name>
    bool listStates = false;                   // --list-states
    juce::String simulatedFirmware;            // --simulated-firmware=<text>: the device's firmware version
    juce::String error;                        // set when an argument is not understood
    juce::String tourFolder;                   // --tour=<folder>: the tour's pictures go there
    juce::StringArray tourSkip;                // --tour-skip=<page>[,<page>]: pages the tour leaves out
    juce::String tourServerLog;                // --tour-server-log=<file>: the fixture server's request lines

    static constexpr uint32_t defaultSimulatedDevice = 0x6E001000;
    static StartOptions parse (const juce::StringArray& arguments);
    // The navigation bar's page number for a --page name; -1 for an unknown one.
    static int pageNumber (const juce::String& name);
};
