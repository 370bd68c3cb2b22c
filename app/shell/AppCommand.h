#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The application's command ids.
namespace AppCommand
{
enum : juce::CommandID
{
    about = 0x2100,
    preferences = 0x2101,
    manual = 0x2102,
    deviceSettings = 0x2103,
    updateHistory = 0x2104,
    allInitialize = 0x2105,
    undo = 0x3100
};
}

// The process's command manager: created on first use, destroyed by the main window after its
// content (or at exit).
juce::ApplicationCommandManager& getApplicationCommandManager();
void destroyApplicationCommandManager();
