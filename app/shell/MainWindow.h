#pragma once

#include "app/shell/MainContentComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class StrumwellLookAndFeel;

// The only top-level window: installs the look and feel, holds the content and its menu bar
// ("Edit", "Help"; on Linux the bar sits in the window). Every entry is a command item.
class MainWindow : public juce::DocumentWindow, public juce::MenuBarModel
{
public:
    // The smallest content: the pages are laid out for at least this much.
    static constexpr int minimumContentWidth = 1140, minimumContentHeight = 640;

    explicit MainWindow (const juce::String& title);
    ~MainWindow() override;

    void closeButtonPressed() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override;
    void menuItemSelected (int itemId, int topLevelMenuIndex) override;

    MainContentComponent& getContent();

    // The process's look and feel, made the default by the first main window.
    static StrumwellLookAndFeel& getStrumwellLookAndFeel();
};
