/*
 * Holds messages in a queue and shows the front one in a modal window once no other modal
 * component has been open for settleMs. add() starts a 100 ms timer, timerCallback() waits for the
 * quiet period, showFirst() opens the window, and closed() removes the message or leaves it for
 * another try. The front entry stays in the queue while it is shown. Apart from post(), everything
 * belongs on the message thread, as the state has no lock.
 */
#include "ui/dialogs/MessageQueue.h"

#include "ui/look/AppFont.h"
#include "ui/widgets/SWDialogComponent.h"

namespace
{
// Cleared by the destructor, so a modal callback that arrives after shutdown finds null and does
// nothing.
MessageQueue* instance = nullptr;

constexpr int messageWidth = 352;

// The box's height for the text: at least the standard 124, taller for long texts.
int heightFor (const juce::String& message)
{
    juce::GlyphArrangement text;
    text.addJustifiedText (getAppFont (juce::Font::bold, 15.0f), message, 8.0f, 32.0f, (float) messageWidth - 16.0f,
                           juce::Justification::horizontallyCentred, 0.0f);
    // The text starts at y = 32 and 56 px are added below it. Text ending at y = 90 gives 146;
    // anything ending at 68 or higher up keeps the minimum of 124.
    return juce::jmax (124, (int) std::ceil (text.getBoundingBox (0, -1, true).getBottom()) + 56);
}
} // namespace

void MessageQueue::post (const juce::String& message)
{
    // From another thread the message is copied into the posted call, because the caller's
    // reference may be gone by the time it runs.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        getInstance().add (message);
    else
        juce::MessageManager::callAsync ([message] { getInstance().add (message); });
}

MessageQueue& MessageQueue::getInstance()
{
    if (instance == nullptr)
        instance = new MessageQueue();
    return *instance;
}

MessageQueue::~MessageQueue()
{
    stopTimer();
    if (shown != nullptr)
        delete shown.getComponent();
    if (instance == this)
        instance = nullptr;
}

juce::String MessageQueue::getShownMessage() const
{
    return shown != nullptr && ! waiting.empty() ? waiting.front() : juce::String();
}

void MessageQueue::add (const juce::String& message)
{
    // The shown message is still in the queue, so repeating it while it is on screen is dropped as
    // well.
    for (const auto& text : waiting)
        if (text == message)
            return;
    waiting.push_back (message);
    // While a window is shown or the timer runs, the new message just queues; restarting the wait
    // would postpone the messages before it.
    if (shown == nullptr && ! isTimerRunning())
        wait();
}

void MessageQueue::wait()
{
    quietSince = juce::Time::getMillisecondCounter();
    startTimer (100);
}

void MessageQueue::timerCallback()
{
    if (shown != nullptr || waiting.empty())
    {
        stopTimer();
        return;
    }
    const auto now = juce::Time::getMillisecondCounter();
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
    {
        // An open dialog restarts the quiet period at each tick. If one was last seen at 1000 ms,
        // the message shows at the first tick from 1600 ms on with the default settleMs.
        quietSince = now;
        return;
    }
    // Unsigned subtraction stays correct when the millisecond counter wraps round to zero.
    if (now - quietSince < (juce::uint32) settleMs)
        return;
    stopTimer();
    showFirst();
}

void MessageQueue::showFirst()
{
    const auto message = waiting.front();
    auto* window = SWDialogComponent::launch (new SWDialogComponent (message, true, false), TRANS ("VEXO Strumwell"),
                                              messageWidth, heightFor (message));
    if (window == nullptr)
    {
        // The message is still at the front, so a failed launch is tried again after another quiet
        // period.
        wait();
        return;
    }
    shown = window;
    juce::Component::SafePointer<juce::DialogWindow> watched (window);
    juce::ModalComponentManager::getInstance()->attachCallback (
        window, juce::ModalCallbackFunction::create ([watched] (int result) {
            // Called before the window is deleted: still visible means it was closed from outside.
            if (instance != nullptr)
                instance->closed (result, watched != nullptr && watched->isVisible());
        }));
}

void MessageQueue::closed (int result, bool stillVisible)
{
    // Cleared by hand because the window still exists at this point, and a non-null value would
    // make add() and the timer think a message is on screen.
    shown = nullptr;
    // OK gives a non-zero result. Zero with the window already hidden counts as the user's Escape;
    // zero with it still visible leaves the message at the front to be shown again.
    const bool answered = result != 0 || ! stillVisible;
    if (answered && ! waiting.empty())
        waiting.pop_front();
    if (! waiting.empty())
        wait();
}
