/*
 * Draws a message box and reports its answer through the modal state of the dialog window around
 * it. launch() does not depend on the message box: it sizes and wraps whatever component it is
 * given. The buttons find their window by searching upwards, so the component needs no pointer to
 * it.
 */
#include "ui/widgets/SWDialogComponent.h"

#include "ui/look/AppFont.h"

namespace
{
const juce::Colour panelColour (28, 32, 38);
}

SWDialogComponent::SWDialogComponent (const juce::String& text, bool showOk, bool showCancel) : message (text)
{
    if (showOk)
    {
        addAndMakeVisible (okButton);
        okButton.setButtonText (TRANS ("OK"));
        okButton.addListener (this);
    }
    // A button that is not wanted is never added or made visible, and resized() relies on that to
    // place OK.
    if (showCancel)
    {
        addAndMakeVisible (cancelButton);
        cancelButton.setButtonText (TRANS ("Cancel"));
        cancelButton.addListener (this);
    }
}

juce::DialogWindow* SWDialogComponent::launch (juce::Component* content, const juce::String& title, int width,
                                               int height)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.dialogBackgroundColour = panelColour;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = true;
    options.componentToCentreAround = nullptr;
    // The window takes its first size from the content, so this has to precede the launch.
    content->setSize (width, height);
    options.content.setOwned (content);

    auto* window = options.launchAsync();
    if (window == nullptr)
        return nullptr;
    window->setTitleBarHeight (24);
    // Hidden, not removed: changing the required buttons rebuilds the window's peer, which
    // ends its modal state.
    if (auto* close = window->getCloseButton())
        close->setVisible (false);
    // The shorter title bar would otherwise hand its 2 px to the content.
    content->setSize (width, height);
    // Resizes the window around the content, adding the border and the 24 px title bar to the
    // given size.
    window->setContentComponentSize (width, height);
    return window;
}

void SWDialogComponent::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);
    g.setColour (juce::Colour (212, 236, 243));
    juce::GlyphArrangement text;
    // The 32 is the baseline of the first line, not its top. Lines wrap at the panel's width less
    // 8 px on either side.
    text.addJustifiedText (getAppFont (juce::Font::bold, 15.0f), message, 8.0f, 32.0f, (float) getWidth() - 16.0f,
                           juce::Justification::horizontallyCentred, 0.0f);
    text.draw (g);
}

void SWDialogComponent::resized()
{
    const int y = getHeight() - 42;
    // Alone, OK is centred: in a panel 300 wide it starts at (300 - 44) / 2 = 128. Next to Cancel
    // both have fixed places, 108 to 152 and 208 to 267.
    okButton.setBounds (cancelButton.isVisible() ? 108 : (getWidth() - 44) / 2, y, 44, 26);
    cancelButton.setBounds (208, y, 59, 26);
}

void SWDialogComponent::buttonClicked (juce::Button* button)
{
    // The modal result is 1 for OK and 0 for Cancel. Outside a dialog window a click does nothing.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (button == &okButton ? 1 : 0);
}

void SWDialogComponent::setMessage (const juce::String& text)
{
    message = text;
    repaint();
}
