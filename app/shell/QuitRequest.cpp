/*
 * Ends the program once nothing modal is open: a request cancels the open modal components and
 * hands its quit function to a one-shot timer, which makes the same request again.
 */
#include "app/shell/QuitRequest.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Asks again once, then deletes itself.
class AsyncQuitRetrier : private juce::Timer
{
public:
    explicit AsyncQuitRetrier (QuitRequest::QuitFunction quitFunction) : quit (std::move (quitFunction))
    {
        startTimer (200);
    }

private:
    void timerCallback() override
    {
        stopTimer();
        // The function moves to the stack first, since the member is destroyed with the object on
        // the next line.
        auto again = std::move (quit);
        delete this;
        QuitRequest::run (std::move (again));
    }

    QuitRequest::QuitFunction quit;
};
} // namespace

void QuitRequest::run()
{
    run ([] { juce::JUCEApplicationBase::quit(); });
}

void QuitRequest::run (QuitFunction quit)
{
    auto* modal = juce::ModalComponentManager::getInstance();
    if (modal->getNumModalComponents() == 0)
    {
        quit();
        return;
    }
    modal->cancelAllModalComponents();
    new AsyncQuitRetrier (std::move (quit));
}
