/*
 * Keeps a table of named screen set-ups and finds a row by its name. The table is built on the
 * first call and never changes afterwards, so a pointer returned by the lookup stays valid until
 * exit.
 */
#include "app/shell/ScreenStates.h"

#include "app/shell/MainWindow.h"

const std::vector<ScreenState>& screenStates()
{
    static const std::vector<ScreenState> states {
        { "no-device", false, "effect", {} },
        { "no-device-news", false, "news", {} },
        { "connected-effect", true, "effect", {} },
        { "connected-patch", true, "patch", {} },
        { "connected-editor", true, "editor", {} },
        { "connected-news", true, "news", {} },
        { "connected-ir", true, "ir", {} },
        { "message", true, "effect",
          [] (MainWindow&) {
              MainContentComponent::showMessage (MainContentComponent::upgradeReport (
                                                     { { "Comp", "1.00", "1.10" }, { "Drive", "1.02", "1.20" },
                                                       { "Delay", "2.00", "2.01" } })
                                                     .first,
                                                 TRANS ("Updated Effects"), 164);
          } },
        { "loading", false, "effect",
          [] (MainWindow& window) {
              auto& spinner = window.getContent().getLoadingIndicator();
              // Centred vertically: with a content height of 640 the top is at 270 and the bottom
              // at 370, around the middle at 320.
              spinner.setBounds (105, window.getContent().getHeight() / 2 - 50, 100, 100);
              window.getContent().addAndMakeVisible (spinner);
          } },
    };
    return states;
}

const ScreenState* findScreenState (const juce::String& name)
{
    // The match is exact and the first one wins; null tells the caller that the name is unknown.
    for (const auto& state : screenStates())
        if (name == state.name)
            return &state;
    return nullptr;
}
