/*
 * Gives dialogs their shared steps: run() opens a window and blocks in its modal loop, and end(),
 * called from the content, makes that loop return. The other helpers read the language setting,
 * turn keys into button clicks and rename a tree node undoably.
 */
#include "ui/dialogs/ModalDialog.h"

#include "ui/widgets/SWDialogComponent.h"
#include "ui/widgets/UndoManager.h"
#include "protocol/support/ApplicationProperties.h"

int ModalDialog::run (juce::Component* content, const juce::String& title, int width, int height)
{
    auto* window = SWDialogComponent::launch (content, title, width, height);
    // A window that could not be opened gives 0, the same value dialogs use for Cancel.
    if (window == nullptr)
        return 0;
    return window->runModalLoop();
}

void ModalDialog::end (juce::Component& content, int result)
{
    // Content that isn't inside a dialog window is left alone.
    if (auto* window = content.findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}

juce::String ModalDialog::language()
{
    if (auto* settings = getApplicationProperties().getUserSettings())
        return settings->getValue ("language", "en");
    return "en";
}

// Calls the dialog's handler directly with the matching button. With ok null, Return is reported
// as unhandled and the caller can pass it on.
bool ModalDialog::answerKey (const juce::KeyPress& key, juce::Button::Listener& dialog, juce::Button* ok,
                             juce::Button& cancel)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        dialog.buttonClicked (&cancel);
        return true;
    }
    if (ok != nullptr && key.getKeyCode() == juce::KeyPress::returnKey)
    {
        dialog.buttonClicked (ok);
        return true;
    }
    return false;
}

void ModalDialog::rename (juce::ValueTree node, const juce::String& name)
{
    // Returning before the transaction starts keeps an unchanged name out of the undo history.
    if (name == node.getProperty ("name").toString())
        return;
    auto& undo = getUndoManager();
    // Separates the rename from earlier changes, so one undo doesn't revert those along with it.
    undo.beginNewTransaction();
    node.setProperty ("name", name, &undo);
}
