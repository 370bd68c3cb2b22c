#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What a panel shows outside itself; tests put their own in.
struct PanelDialogs
{
    using Run = std::function<int (juce::Component* content, const juce::String& title, int width, int height)>;

    // Runs the content modally (owning it) and returns the modal result.
    Run run;
    std::function<void (const juce::String& message)> showMessage;
    // The button-less wait dialog of a long write.
    std::function<void (const juce::String& message)> showWait;
    std::function<void()> closeWait;

    // These with every unset member filled: run by defaultRun, messages by the program's queue of
    // messages (MessageQueue: each shown until answered), the wait by the program's own box.
    PanelDialogs withDefaults (Run defaultRun) const;

    // Sets the options of a fixed-size dialog window in the program's colours, owning the content.
    static void setDialogWindowOptions (juce::DialogWindow::LaunchOptions& options, juce::Component* content,
                                        const juce::String& title, int width, int height);
    // A fixed-size modal dialog window in the program's colours, its title bar as JUCE draws it.
    static int runInDialogWindow (juce::Component* content, const juce::String& title, int width, int height);
    // The program's one-button message box, shown without waiting.
    static void showMessageBox (const juce::String& message);
};
