/*
 * Supplies the ways a panel opens dialogs outside itself and builds the fixed-size window they run
 * in. withDefaults works on a copy and fills only the empty functions, so a caller's own ones win.
 * runInDialogWindow passes its content through setDialogWindowOptions and blocks in runModal until
 * the window closes.
 */
#include "ui/dialogs/PanelDialogs.h"

#include "ui/dialogs/MessageQueue.h"
#include "ui/widgets/SWDialogComponent.h"

PanelDialogs PanelDialogs::withDefaults (Run defaultRun) const
{
    auto dialogs = *this;
    if (! dialogs.run)
        dialogs.run = std::move (defaultRun);
    if (! dialogs.showMessage)
        dialogs.showMessage = [] (const juce::String& message) { MessageQueue::post (message); };
    if (! dialogs.showWait)
        dialogs.showWait = [] (const juce::String& message) {
            SWDialogComponent::launch (new SWDialogComponent (message, false, false), TRANS ("VEXO Strumwell"), 352, 124);
        };
    // This cancels each modal component open at that moment, not just the wait box.
    if (! dialogs.closeWait)
        dialogs.closeWait = [] { juce::ModalComponentManager::getInstance()->cancelAllModalComponents(); };
    return dialogs;
}

void PanelDialogs::setDialogWindowOptions (juce::DialogWindow::LaunchOptions& options, juce::Component* content,
                                           const juce::String& title, int width, int height)
{
    // The dialog window is fitted around its content, so the content gets its size before it is
    // handed over.
    content->setSize (width, height);
    options.content.setOwned (content);
    options.dialogTitle = title;
    options.dialogBackgroundColour = juce::Colour (28, 32, 38);
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = true;
}

int PanelDialogs::runInDialogWindow (juce::Component* content, const juce::String& title, int width, int height)
{
    juce::DialogWindow::LaunchOptions options;
    setDialogWindowOptions (options, content, title, width, height);
    return options.runModal();
}

void PanelDialogs::showMessageBox (const juce::String& message)
{
    SWDialogComponent::launch (new SWDialogComponent (message, true, false), TRANS ("VEXO Strumwell"), 352, 124);
}
