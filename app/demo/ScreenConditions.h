#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class MainWindow;

// What a screen state's picture must show before it is taken. A condition returns what it still
// waits for (empty once it holds), so a state that gives up can say which condition failed.
namespace ScreenConditions
{
using Condition = std::function<juce::String (MainWindow&)>;

// A dialog window (or a menu) of the program is on screen above the main window.
juce::String dialogOnScreen (MainWindow& window);
// The web view has finished loading the page it was sent to (when there is a web view).
juce::String newsPageLoaded (MainWindow& window);
// The news tree has arrived from the server (or its cache).
juce::String newsTreeFilled (MainWindow& window);
// The shown page's list holds its rows: the effect list, the patch list or the IR list.
juce::String pageRowsFilled (MainWindow& window, const juce::String& page);

// Every condition in order; the first that does not hold names itself.
juce::String firstUnmet (MainWindow& window, const std::vector<Condition>& conditions);
} // namespace ScreenConditions
