/*
 * Sends firmware update stages to the progress dialog from a second thread and checks its text,
 * its button and the painted bar. The notifications go through the controller's delegate list, and
 * the dialog's changes arrive on the message loop, so each test keeps that loop running before it
 * looks at the result. The last test deletes the dialog in the middle of such a stream.
 */
#include "Probe.h"

#include "ui/panels/SWUpdaterProgressComponent.h"
#include "controller/link/ConnectFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using strumwell::test::ConnectFixture;
using strumwell::test::runMessageLoopUntil;

namespace
{
// Pixels are compared for equality with these colours, so blended edge pixels count as neither
// part of the bar.
const juce::Colour background (28, 32, 38);
const juce::Colour filledColour (33, 145, 175);
const juce::Colour restColour (30, 97, 134);

// Notifies through the controller's delegate list from a thread of its own, as the update does,
// while the message loop runs.
void notifyFromThread (SW& sw, std::vector<std::pair<int, float>> steps)
{
    // Read by the message loop while the other thread sets it, hence atomic.
    std::atomic<bool> done { false };
    std::thread notifier ([&] {
        // The init captures copy the values under the same names, as a structured binding cannot
        // be captured directly before C++20.
        for (const auto& [stage, fraction] : steps)
            sw.call ([stage = stage, fraction = fraction] (StrumwellDeviceDelegate*& d) { d->firmwareUpdateProgress (stage, fraction); });
        done = true;
    });
    runMessageLoopUntil ([&] { return done.load(); }, 3000);
    // The thread refers to locals of this function, so it must end before they do, even if the
    // wait above timed out.
    notifier.join();
    runMessageLoopUntil ([] { return false; }, 50); // the posted changes
}

// Counts along the single row y = 83, which crosses the bar, so the result is a width in pixels.
int barPixels (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        count += image.getPixelAt (x, 83) == colour ? 1 : 0;
    return count;
}
} // namespace

TEST (UpdaterProgress, TheBarShowsNinetyPercentOfTheTransferAndNoMore)
{
    struct Case
    {
        float fraction;
        // At 0.5 the filled part is 288 * 0.45 = 129.6, cut to 129, and the rest is 158.4, cut to
        // 158, which leaves one pixel over. 1.05 counts as 1 and gives 259.2 and 28.8, so 259 and
        // 28; -0.2 counts as 0.
        int filled, rest;
    };
    // 288 px of bar in 352; both parts truncated, so a pixel may stay unpainted at the end.
    const Case cases[] = { { 0.5f, 129, 158 }, { 1.05f, 259, 28 }, { 0.0f, 0, 288 }, { -0.2f, 0, 288 } };
    ConnectFixture f (DeviceProfile::ordinary());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fraction);
        SWUpdaterProgressComponent dialog (f.sw());
        dialog.setBounds (0, 0, 352, 124);
        notifyFromThread (f.sw(), { { 0, 0.0f }, { 1, c.fraction } });
        EXPECT_EQ (dialog.getStatus(), "Updating...");
        EXPECT_FALSE (dialog.getOkButton().isVisible());
        const auto image = strumwell::test::paintComponent (dialog);
        EXPECT_EQ (barPixels (image, filledColour), c.filled);
        EXPECT_EQ (barPixels (image, restColour), c.rest);
        // The bar covers x = 32 to 319, so 31 and 320 are the first pixels outside it.
        EXPECT_EQ (image.getPixelAt (31, 83), background);
        EXPECT_EQ (image.getPixelAt (320, 83), background);
        // With nothing filled, 32 + 0 - 1 is 31, which lies outside the bar.
        if (c.filled > 0)
        {
            EXPECT_EQ (image.getPixelAt (32 + c.filled - 1, 83), filledColour);
        }
        EXPECT_EQ (image.getPixelAt (32 + c.filled, 83), restColour);
    }
}

TEST (UpdaterProgress, EachStageShowsItsTextAndOnlyTheEndsShowOk)
{
    struct Case
    {
        const char* what;
        // The stages and fractions in the order they are sent; the expectations below describe the
        // dialog after the last one.
        std::vector<std::pair<int, float>> steps;
        const char* status;
        bool bar, ok;
    };
    const Case cases[] = {
        { "started", { { 0, 0.0f } }, "Downloading...", false, false },
        { "an unknown stage", { { 7, 0.5f } }, "Downloading...", false, false },
        { "complete after a transfer", { { 0, 0.0f }, { 1, 0.4f }, { 1, 1.02f }, { 2, 1.0f } }, "Complete! Please restart the device.", false, true },
        { "failed", { { 0, 0.0f }, { 3, 0.0f } }, "Error updating device firmware.", false, true },
        { "failed during the transfer", { { 1, 0.3f }, { 3, 0.0f } }, "Error updating device firmware.", false, true },
        // Stages arrive from several threads: a late one leaves a finished update finished.
        { "a late transfer after completion", { { 1, 0.9f }, { 2, 1.0f }, { 1, 0.95f } }, "Complete! Please restart the device.", false, true },
        { "a late transfer after a failure", { { 1, 0.3f }, { 3, 0.0f }, { 1, 0.4f } }, "Error updating device firmware.", false, true },
        { "a failure after completion", { { 2, 1.0f }, { 3, 0.0f }, { 0, 0.0f } }, "Complete! Please restart the device.", false, true },
    };
    ConnectFixture f (DeviceProfile::ordinary());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A finished dialog ignores later stages, so each case needs a new one.
        SWUpdaterProgressComponent dialog (f.sw());
        dialog.setBounds (0, 0, 352, 124);
        notifyFromThread (f.sw(), c.steps);
        EXPECT_EQ (dialog.getStatus(), c.status);
        EXPECT_EQ (dialog.getOkButton().isVisible(), c.ok);
        // Centred in the width, (352 - 44) / 2 = 154, and placed there even while hidden. It
        // covers y = 83 too, the row on which the bar is counted.
        EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (154, 82, 44, 26));
        auto image = strumwell::test::paintComponent (dialog);
        EXPECT_EQ (barPixels (image, filledColour) + barPixels (image, restColour) > 0, c.bar);
        // The status line is drawn in the panel's text colour around its first baseline.
        EXPECT_GT (strumwell::test::inkIn (image, { 8, 18, 336, 20 }, background), 50);
    }
}

TEST (UpdaterProgress, NotificationsAfterTheDialogWentReachNobody)
{
    ConnectFixture f (DeviceProfile::ordinary());
    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 };
    auto dialog = std::make_unique<SWUpdaterProgressComponent> (f.sw());
    std::thread notifier ([&] {
        // Sends without a pause, so that the dialog is likely to be deleted close to a running
        // notification.
        for (int i = 0; ! stop; ++i)
        {
            f.sw().call ([i] (StrumwellDeviceDelegate*& d) { d->firmwareUpdateProgress (1, (float) (i % 100) / 100.0f); });
            ++sent;
        }
    });
    // Makes sure the dialog was receiving before it is closed. This is no ASSERT, because
    // returning early would destroy a thread that is not joined and end the program.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return sent > 200 && dialog->getStatus() == "Updating..."; }, 3000));
    dialog.reset(); // closed while the notifications keep coming and some are posted
    // The count at closing is the mark against which the loop below sees that 200 more were sent
    // without the dialog.
    const int atClose = sent;
    runMessageLoopUntil ([&] { return sent > atClose + 200; }, 3000);
    stop = true;
    notifier.join();
    // Changes posted before the dialog went get their turn here, where they must find nothing to
    // act on.
    runMessageLoopUntil ([] { return false; }, 50);
    EXPECT_GT (sent.load(), atClose);
}
