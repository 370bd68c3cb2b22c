#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>

// The program's messages about damage and failures, each shown until the user answers it (OK,
// or Escape): one at a time, in the order they came. The program closes every dialog on some
// events (a disconnect, another message, patch changes); a message closed that way before it
// was answered comes back once no other dialog has been open for a moment.
class MessageQueue : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    // From any thread. The same text already waiting is not added twice.
    static void post (const juce::String& message);
    // Message thread only.
    static MessageQueue& getInstance();

    void add (const juce::String& message);
    // The messages not answered yet, the one shown among them.
    int getNumWaiting() const { return (int) waiting.size(); }
    juce::DialogWindow* getShownWindow() const { return shown.getComponent(); }
    // What is shown, or empty.
    juce::String getShownMessage() const;

    // How long no other dialog must be open before a message shows (again).
    int settleMs = 600;

    ~MessageQueue() override;

private:
    MessageQueue() = default;
    void timerCallback() override;
    void showFirst();
    void closed (int result, bool stillVisible);
    void wait();

    std::deque<juce::String> waiting;
    juce::Component::SafePointer<juce::DialogWindow> shown;
    juce::uint32 quietSince = 0;
};
