/*
 * Blocks the caller in a nested message loop until a component inside the dialog ends it with a
 * number, which the caller then receives. It also reads the language setting, with "en" when there
 * is none.
 */
#include "app/dialogs/ModalDialog.h"

#include "app/widgets/SWDialogComponent.h"
#include "protocol/support/ApplicationProperties.h"

int ModalDialog::run (juce::Component* content, const juce::String& title, int width, int height)
{
    auto* window = SWDialogComponent::launch (content, title, width, height);
    // The caller cannot tell this from a dialog that was ended with 0.
    if (window == nullptr)
        return 0;
    return window->runModalLoop();
}

void ModalDialog::end (juce::Component& content, int result)
{
    if (auto* window = content.findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}

juce::String ModalDialog::language()
{
    if (auto* settings = getApplicationProperties().getUserSettings())
        return settings->getValue ("language", "en");
    return "en";
}
