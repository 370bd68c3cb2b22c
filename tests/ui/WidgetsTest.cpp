/*
 * Checks small widgets by painting them into images and reading single pixels or the amount of
 * ink, and checks the shared undo manager by its effect on a number. No message loop is run here,
 * so timers do not fire and the spinner is turned by calling its callback directly. The undo
 * manager outlives its test, which therefore clears the history before and after use.
 */
#include "Probe.h"

#include "ui/widgets/LoadingIndicatorComponent.h"
#include "ui/widgets/SWImageComponent.h"
#include "ui/widgets/SWTransparentButton.h"
#include "ui/widgets/UndoManager.h"

#include <gtest/gtest.h>

using strumwell::test::inkIn;
using strumwell::test::paintComponent;

TEST (SWImageComponent, TintDrawsASilhouette)
{
    juce::Image picture (juce::Image::ARGB, 20, 20, true);
    {
        // The inner block ends the drawing context before the picture is handed on.
        juce::Graphics g (picture);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 10, 20); // right half transparent
    }
    SWImageComponent view;
    view.setBounds (0, 0, 20, 20);
    view.setImage (picture);
    EXPECT_EQ (paintComponent (view).getPixelAt (5, 10), juce::Colours::red);

    view.setColour (SWImageComponent::tintColourId, juce::Colours::lime);
    const auto tinted = paintComponent (view);
    EXPECT_EQ (tinted.getPixelAt (5, 10), juce::Colours::lime);
    EXPECT_EQ (tinted.getPixelAt (15, 10), juce::Colours::black) << "transparent parts stay transparent";

    // Images compare equal when they share pixel data, not when they look alike. The copy looks
    // the same but has its own data, so the comparison shows that the view took it.
    view.setImage (picture.createCopy());
    EXPECT_FALSE (view.getImage() == picture) << "another pixel buffer replaces it";
}

TEST (LoadingIndicator, TurnsOnlyWhileVisibleAndResumesFromItsAngle)
{
    LoadingIndicatorComponent spinner;
    spinner.setBounds (0, 0, 100, 100);
    spinner.setVisible (false);
    EXPECT_FALSE (spinner.isTimerRunning());
    spinner.setVisible (true);
    EXPECT_TRUE (spinner.isTimerRunning());
    EXPECT_EQ (spinner.getTimerInterval(), 25);
    // Each callback adds 0.1 radians, so five give the 0.5 expected below.
    for (int i = 0; i < 5; ++i)
        spinner.timerCallback();
    EXPECT_NEAR (spinner.getAngle(), 0.5f, 1e-5f);
    spinner.setVisible (false);
    EXPECT_FALSE (spinner.isTimerRunning());
    spinner.setVisible (true);
    EXPECT_NEAR (spinner.getAngle(), 0.5f, 1e-5f) << "resumes, not restarts";

    // The arc: grey, 8 px, on the ellipse of radius 45 starting at the angle (clockwise from 12 o'clock).
    const auto image = paintComponent (spinner);
    // Slightly past the start of the arc, to stay off its edge: 0.55 radians gives offsets of 23
    // and 38, so the pixel at (73, 12).
    const float a = spinner.getAngle() + 0.05f;
    EXPECT_EQ (image.getPixelAt (50 + (int) (45 * std::sin (a)), 50 - (int) (45 * std::cos (a))), juce::Colour (0xFF808080));
    // The 6 o'clock point of the same ellipse, which the arc does not reach from this angle.
    EXPECT_EQ (image.getPixelAt (50, 95), juce::Colours::black);
}

TEST (SWTransparentButton, DrawsTextOnlyAndNothingWhenTooNarrow)
{
    SWTransparentButton button;
    button.setButtonText ("OK");
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    // A width of 8 leaves no room for text, while a height of only 10 still draws it.
    for (const auto& [width, height, ink] : { std::tuple { 8, 30, false }, std::tuple { 60, 30, true },
                                             std::tuple { 60, 10, true } })
    {
        button.setBounds (0, 0, width, height);
        const auto image = paintComponent (button);
        EXPECT_EQ (inkIn (image, image.getBounds(), juce::Colours::black) > 0, ink) << width << "x" << height;
    }
    // A 10 px high button still uses a 12 px font: its glyphs overflow the 2 px inset.
    button.setBounds (0, 0, 60, 10);
    EXPECT_GT (inkIn (paintComponent (button), { 0, 0, 60, 10 }, juce::Colours::black), 10);
}

TEST (UndoManager, OnlyTheLatestTransactionCanBeUndone)
{
    // Remembers the old value when it is constructed, not when it is performed, so each action is
    // created only after the one before has run.
    struct SetValue : juce::UndoableAction
    {
        SetValue (int& t, int v) : target (t), value (v), old (t) {}
        bool perform() override { target = value; return true; }
        bool undo() override { target = old; return true; }
        int& target;
        int value, old;
    };
    auto& undo = getUndoManager();
    undo.clearUndoHistory();
    int value = 0;
    undo.beginNewTransaction();
    // The undo manager takes ownership of the action.
    undo.perform (new SetValue (value, 1));
    undo.beginNewTransaction();
    undo.perform (new SetValue (value, 2));
    // Undoing the second action brings back 1; the 0 from before the first can no longer be
    // reached.
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (value, 1);
    EXPECT_FALSE (undo.canUndo()) << "the first transaction was dropped";
    // The stored actions refer to the local value, so they must be gone before it is.
    undo.clearUndoHistory();
}
