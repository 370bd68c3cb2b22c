#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Tells the user of the settings file's troubles through the shell's message call: a damaged
// file that was set aside at start (once the main window is up) and a save that failed.
class SettingsNotices
{
public:
    using Show = std::function<void (const juce::String& message, const juce::String& title, int height)>;

    // The shell's message call, for tests to replace.
    static Show defaultShow();

    // Shows the start-up notice of a damaged settings file, when there is one.
    static void showStartNotice (const Show& show = defaultShow());
    // Failed saves are shown from now on (until stopReporting).
    static void startReporting (const Show& show = defaultShow());
    static void stopReporting();
};
