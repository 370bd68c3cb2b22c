/*
 * Drives the Editor page through its button and mouse handlers, so the chain strip changes as it
 * does under a user's hand. Both set-ups first refresh the page from the patch. The tuner one then
 * acts at once, while the selection one runs later from a timer and does nothing with fewer than
 * two units.
 */
#include "app/demo/EditorScreenSetUps.h"

#include "app/shell/MainWindow.h"

namespace
{
EditorPageComponent& refreshedPage (MainWindow& window)
{
    auto& page = window.getContent().getEditorPage();
    page.selectEditingPatchRow (false);
    page.updateFromPatch();
    return page;
}

// x is the pointer now and downX where the press began, both in the strip's coordinates; a click
// passes the same value twice.
juce::MouseEvent stripEvent (EffectOverviewComponent& strip, int x, int downX, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), { (float) x, 20.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &strip, &strip, now, { (float) downX, 20.0f }, now, 1, dragged };
}

void selectFirstTwoUnits (EditorPageComponent& page)
{
    auto& strip = page.getChainOverview();
    if (strip.getUnits().size() < 2)
        return;
    page.buttonClicked (&page.getClipButton());
    // A click on the first unit, then its right boundary dragged over the second.
    const int first = strip.itemLeft (0) + strip.getUnits()[0].width() / 2;
    strip.mouseMove (stripEvent (strip, first, first, false));
    strip.mouseDown (stripEvent (strip, first, first, false));
    strip.mouseUp (stripEvent (strip, first, first, false));
    const int boundary = strip.itemRight (0);
    // Two pixels inside the second unit's right edge, so the drag ends on that unit and not past
    // it.
    const int second = strip.itemRight (1) - 2;
    strip.mouseMove (stripEvent (strip, boundary, boundary, false));
    strip.mouseDown (stripEvent (strip, boundary, boundary, false));
    strip.mouseDrag (stripEvent (strip, second, boundary, true));
    strip.mouseUp (stripEvent (strip, second, boundary, true));
}
} // namespace

namespace EditorScreenSetUps
{
// Returns at once. The window may close within the delay, so the callback holds a SafePointer,
// which turns null instead of dangling.
void showClipSelection (MainWindow& window)
{
    // The page refreshes once the device's editing patch has been read: select after that.
    juce::Timer::callAfterDelay (350, [safe = juce::Component::SafePointer<MainWindow> (&window)] {
        if (safe != nullptr)
            selectFirstTwoUnits (refreshedPage (*safe));
    });
}

void showTuner (MainWindow& window)
{
    refreshedPage (window).showTuner (true);
}
} // namespace EditorScreenSetUps
