#include "app/shell/QuitRequest.h"
#include "support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

using strumwell::test::runMessageLoopUntil;

namespace
{
// A component in the modal state; it can put itself back whenever it is dismissed.
struct ModalThing : juce::Component
{
    // A modal component that is not showing is cancelled at once, so it gets a window.
    explicit ModalThing (bool reopen) : reopens (reopen)
    {
        setSize (200, 100);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
        open();
    }
    ~ModalThing() override
    {
        reopens = false;
        if (isCurrentlyModal())
            exitModalState (0);
    }
    void open()
    {
        enterModalState (false, juce::ModalCallbackFunction::create ([this] (int) {
            ++dismissals;
            if (reopens)
                juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ModalThing> (this)] {
                    if (safe != nullptr && safe->reopens)
                        safe->open();
                });
        }));
    }
    bool reopens;
    int dismissals = 0;
};
} // namespace

TEST (QuitRequest, QuitsAtOnceWithNothingModal)
{
    int quits = 0;
    QuitRequest::run ([&] { ++quits; });
    EXPECT_EQ (quits, 1);
}

TEST (QuitRequestWindowed, CancelsAnOpenDialogAndQuits200msLater)
{
    ModalThing dialog (false);
    int quits = 0;
    const auto start = juce::Time::getMillisecondCounter();
    juce::uint32 quitAt = 0;
    QuitRequest::run ([&] { ++quits; quitAt = juce::Time::getMillisecondCounter(); });
    EXPECT_EQ (quits, 0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return quits == 1; }, 3000));
    EXPECT_EQ (dialog.dismissals, 1);
    // Deferred, not at once: JUCE's timers may fire a little early on a loaded machine.
    EXPECT_GE (quitAt - start, 100u);
    EXPECT_FALSE (dialog.isCurrentlyModal());
}

TEST (QuitRequestWindowed, ADialogThatReopensKeepsTheRequestRepeating)
{
    ModalThing dialog (true);
    int quits = 0;
    QuitRequest::run ([&] { ++quits; });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return dialog.dismissals >= 3; }, 3000)) << "cancelled every 200 ms";
    EXPECT_EQ (quits, 0);
    dialog.reopens = false;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return quits == 1; }, 3000));
}
