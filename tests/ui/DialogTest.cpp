/*
 * Checks the message dialog at three levels: where its buttons sit, what it paints, and how it
 * ends a modal run. The first tests give a bare component a size of 352 by 124 and read bounds or
 * count painted pixels, without opening a window. The last one launches a real dialog window,
 * saves a picture of it, clicks OK and pumps the message loop until the modal result arrives.
 */
#include "Probe.h"

#include "UiTestEnvironment.h"
#include "app/demo/ScreenshotTaker.h"
#include "ui/widgets/SWDialogComponent.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using strumwell::test::inkIn;

TEST (SWDialogComponent, ButtonsStandWhereTheLayoutSays)
{
    struct Case
    {
        bool ok, cancel;
        juce::Rectangle<int> okBounds;
    };
    // A lone OK is centred: 154 + 44 / 2 = 176, half of 352. With Cancel present it moves left to
    // 108 and ends at 152, well before Cancel at 208.
    for (const auto& c : { Case { true, false, { 154, 82, 44, 26 } }, Case { true, true, { 108, 82, 44, 26 } } })
    {
        SWDialogComponent dialog ("Message", c.ok, c.cancel);
        dialog.setSize (352, 124);
        EXPECT_EQ (dialog.getOkButton().getBounds(), c.okBounds);
        // Cancel's bounds are the same in both cases, so the layout places it even when it was not
        // added as a child.
        EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (208, 82, 59, 26));
        EXPECT_EQ (dialog.getCancelButton().isVisible(), c.cancel);
        EXPECT_EQ (dialog.getCancelButton().getParentComponent() != nullptr, c.cancel) << "never added unless asked";
        EXPECT_EQ (dialog.getOkButton().getButtonText(), "OK");
    }
    SWDialogComponent wait ("Importing patches...", false, false);
    wait.setSize (352, 124);
    EXPECT_EQ (wait.getNumChildComponents(), 0);
}

TEST (SWDialogComponent, LongMessagesWrapCentredLineByLineAndRunUnderTheButtons)
{
    SWDialogComponent dialog ("A long message that certainly needs more than one line in a dialog this narrow "
                              "and keeps going past the button row at the bottom of the panel, line after line, "
                              "until it has filled the panel and then some more, since nothing measures or clips the "
                              "text, which simply goes on below the button row.",
                              true, false);
    dialog.setSize (352, 124);
    const auto image = strumwell::test::paintComponent (dialog);
    const juce::Colour panel (28, 32, 38);
    EXPECT_EQ (image.getPixelAt (1, 1), panel);
    EXPECT_EQ (inkIn (image, { 0, 0, 8, 124 }, panel), 0) << "8 px margin left";
    EXPECT_EQ (inkIn (image, { 344, 0, 8, 124 }, panel), 0) << "8 px margin right";
    EXPECT_GT (inkIn (image, { 8, 40, 336, 20 }, panel), 50) << "a second line";
    // The strip overlaps the button row in height but ends at x 148, short of OK at 154, so only
    // message text can count here.
    EXPECT_GT (inkIn (image, { 8, 100, 140, 24 }, panel), 20) << "not clipped above the buttons";

    SWDialogComponent shortOne ("Hi", true, false);
    shortOne.setSize (352, 124);
    const auto centred = strumwell::test::paintComponent (shortOne);
    // Text set from the left margin would leave ink here; the next strip reaches 16 px to either
    // side of the middle.
    EXPECT_EQ (inkIn (centred, { 0, 0, 160, 60 }, panel), 0);
    EXPECT_GT (inkIn (centred, { 160, 15, 32, 25 }, panel), 10) << "centred around x 176";
}

TEST (SWDialogComponent, OkOutsideADialogWindowDoesNothing)
{
    SWDialogComponent dialog ("Message", true, false);
    dialog.setSize (352, 124);
    dialog.buttonClicked (&dialog.getOkButton()); // no parent window: no crash, no modal state touched
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (DialogWindowed, LaunchedLoneOkStandsAt154x82AndEndsWithResult1)
{
    auto* content = new SWDialogComponent ("Saved.", true, false);
    auto* window = SWDialogComponent::launch (content, "Title", 352, 124);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTitleBarHeight(), 24);
    EXPECT_FALSE (window->isResizable());
    EXPECT_EQ (content->getLocalBounds(), juce::Rectangle<int> (352, 124));
    EXPECT_EQ (content->getOkButton().getBounds(), juce::Rectangle<int> (154, 82, 44, 26));
    ASSERT_NE (window->getCloseButton(), nullptr);
    EXPECT_FALSE (window->getCloseButton()->isVisible());

    // Starts at a value that differs from the expected 1, so the wait can tell that the callback
    // has run. The callback refers to this local, so it must run before the test returns.
    int result = -1;
    juce::ModalComponentManager::getInstance()->attachCallback (
        window, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }));
    strumwell::test::runMessageLoopUntil ([&] { return window->isShowing(); }, 2000);
    ScreenshotTaker::writePng (ScreenshotTaker::snapshot (*window),
                               juce::File (strumwell::test::UiTestEnvironment::screenshotFolder()).getChildFile ("dialog-ok.png"));
    // triggerClick only posts the click, so nothing happens until the message loop runs.
    content->getOkButton().triggerClick();
    EXPECT_TRUE (strumwell::test::runMessageLoopUntil ([&] { return result != -1; }, 5000));
    EXPECT_EQ (result, 1);
    // Asks the manager rather than the window, which may be gone once its modal state has ended.
    EXPECT_TRUE (strumwell::test::runMessageLoopUntil (
        [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 2000));
}
