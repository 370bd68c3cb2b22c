#include "PoolPanelRig.h"

#include "ui/dialogs/MessageQueue.h"
#include "app/shell/MainContentComponent.h"
#include "ui/widgets/SWDialogComponent.h"
#include "library/clipboard/ClipboardComponent.h"
#include "protocol/support/ApplicationProperties.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
namespace
{
SWDialogComponent* messageBoxOf (juce::Component* window)
{
    auto* dialog = dynamic_cast<juce::DialogWindow*> (window);
    return dialog == nullptr ? nullptr : dynamic_cast<SWDialogComponent*> (dialog->getContentComponent());
}

// The modal message box on top, when there is one.
SWDialogComponent* topMessageBox()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    return modal->getNumModalComponents() == 0 ? nullptr : messageBoxOf (modal->getModalComponent (0));
}

void pressOk (SWDialogComponent* box)
{
    ASSERT_NE (box, nullptr);
    box->buttonClicked (&box->getOkButton());
}
} // namespace

// In real windows (under Xvfb): the Patch Pool and the Clipboard both find a damaged index at
// start. Their messages are shown one after the other, and the connect's own message box, which
// closes every dialog, does not make either of them go unseen.
TEST (PatchPoolWindow, TwoDamageMessagesAtStartAreBothSeenThroughAConnect)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    auto& queue = MessageQueue::getInstance();
    queue.settleMs = 200;

    PatchMemoryRig device;
    configureApplicationProperties ("Strumwell"); // the message boxes read the language setting
    const auto documents = juce::File::createTempFile ("damage-messages");
    documents.getChildFile ("Patches").createDirectory();
    documents.getChildFile ("Patches/PatchPool.db").replaceWithText ("damaged");
    documents.getChildFile ("Clipboard").createDirectory();
    documents.getChildFile ("Clipboard/Clips.db").replaceWithText ("damaged too");
    juce::UndoManager undo;
    PatchPoolComponent::Dialogs dialogs;
    dialogs.run = [] (juce::Component* content, const juce::String&, int, int) {
        delete content;
        return 0;
    };
    {
        PatchPoolComponent pool (device.sw(), documents, documents.getChildFile ("legacy"), undo, dialogs);
        ClipboardComponent clipboard (device.sw(), documents.getChildFile ("Clipboard"));
        EXPECT_EQ (queue.getNumWaiting(), 2);

        ASSERT_TRUE (runMessageLoopUntil ([&] { return queue.getShownWindow() != nullptr; }));
        EXPECT_TRUE (queue.getShownMessage().contains ("library's index was damaged")) << queue.getShownMessage();
        EXPECT_EQ (topMessageBox(), messageBoxOf (queue.getShownWindow()));
        runMessageLoopUntil ([] { return false; }, 200);
        {
            auto* window = queue.getShownWindow();
            const auto shot = window->createComponentSnapshot (window->getLocalBounds());
            const auto folder = juce::SystemStats::getEnvironmentVariable ("STRUMWELL_SCREENSHOT_DIR", STRUMWELL_SCREENSHOT_DIR);
            const auto target = juce::File (folder).getChildFile ("damage-message.png");
            target.getParentDirectory().createDirectory();
            target.deleteFile();
            juce::FileOutputStream out (target);
            ASSERT_TRUE (out.openedOk());
            juce::PNGImageFormat().writeImageToStream (shot, out);
        }

        // The connect reports updated effects in a box of its own, which first closes every dialog.
        MainContentComponent::showMessage ("Effects were updated.", "Updated Effects", 124);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return queue.getShownWindow() == nullptr; }));
        EXPECT_EQ (queue.getNumWaiting(), 2) << "closed unanswered: still waiting";
        runMessageLoopUntil ([] { return false; }, 500);
        ASSERT_NE (topMessageBox(), nullptr);
        EXPECT_EQ (topMessageBox()->getMessage(), "Effects were updated.") << "nothing comes over an open dialog";
        pressOk (topMessageBox());

        // Back once that box is answered, and answered in turn.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return queue.getShownWindow() != nullptr; }));
        EXPECT_TRUE (queue.getShownMessage().contains ("library's index was damaged"));
        // Closed once more from outside (a disconnect closes every dialog): it comes back again.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return queue.getShownWindow() == nullptr; }));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return queue.getShownWindow() != nullptr; }));
        EXPECT_TRUE (queue.getShownMessage().contains ("library's index was damaged"));
        pressOk (messageBoxOf (queue.getShownWindow()));

        ASSERT_TRUE (runMessageLoopUntil ([&] { return queue.getShownMessage().contains ("Clipboard's index"); }));
        EXPECT_EQ (queue.getNumWaiting(), 1);
        pressOk (messageBoxOf (queue.getShownWindow()));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return queue.getNumWaiting() == 0 && queue.getShownWindow() == nullptr; }));
        runMessageLoopUntil ([] { return false; }, 400);
        EXPECT_EQ (topMessageBox(), nullptr) << "each message was shown once it was answered";
    }
    documents.deleteRecursively();
    closeApplicationProperties();
}
} // namespace strumwell::test
