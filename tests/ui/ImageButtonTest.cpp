/*
 * Checks the picture button by drawing it into small images and reading the pixels back. Helpers
 * build one-colour pictures, paint a button on black and measure the box of what is not black, so
 * the fitted rectangle can be compared with the ink it really leaves. The tests then go through
 * the choice of picture and caption colour by state, the place of the caption, and the passing of
 * double clicks to the parent.
 */
#include "ui/widgets/SWImageButton.h"

#include <gtest/gtest.h>

namespace
{
juce::Image solid (juce::Colour colour, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    // The temporary Graphics ends with this statement, so drawing is finished before the image is
    // returned.
    juce::Graphics (image).fillAll (colour);
    return image;
}

// Exposes the painter so that a button of any size, 0 included, can be drawn into a probe image.
struct ProbeButton : SWImageButton
{
    using SWImageButton::paintButton;
};

// Calls the painter directly with both mouse flags false, so what it draws depends on the button's
// own size and state. The width and height given here only size the canvas and should match the
// button's.
juce::Image paintButtonOnBlack (ProbeButton& button, int width, int height)
{
    // An image needs at least one pixel each way, so a button of size 0 is drawn onto a 1 px
    // canvas, which must stay black.
    juce::Image out (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (out);
    g.fillAll (juce::Colours::black);
    button.paintButton (g, false, false);
    return out;
}

// The bounding box of the pixels that are not black.
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    // The box starts inside out, so the first pixel with ink sets all four edges. If right is
    // still -1 at the end, no ink was found.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != juce::Colours::black)
            {
                left = juce::jmin (left, x);
                top = juce::jmin (top, y);
                right = juce::jmax (right, x);
                bottom = juce::jmax (bottom, y);
            }
    // The edges found are the last pixels with ink, while a rectangle's right and bottom lie one
    // past them. Ink in columns 25 to 74 gives 75 - 25 = 50 wide.
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}
} // namespace

TEST (SWImageButton, FitsThePictureKeepingItsProportionsOnTheBottomEdge)
{
    struct Case
    {
        int imageWidth, imageHeight, width, height;
        juce::Rectangle<int> expected;
    };
    // The smaller of the two scales wins. For 40x40 in 100x50 that is 50 / 40 = 1.25, giving 50x50
    // at x (100 - 50) / 2 = 25. For 100x20 in 100x50 it is 1, and the spare 30 px go above the
    // picture, so y is 30. A button with no width or height gets an empty rectangle.
    const Case cases[] = {
        { 40, 40, 100, 50, { 25, 0, 50, 50 } },
        { 100, 20, 100, 50, { 0, 30, 100, 20 } },
        { 144, 144, 72, 72, { 0, 0, 72, 72 } },
        { 160, 38, 80, 19, { 0, 0, 80, 19 } },
        { 30, 10, 101, 10, { 35, 0, 30, 10 } }, // x by integer division of 71
        { 3, 1, 10, 10, { 0, 7, 10, 3 } },     // 3.33 rounded
        { 40, 40, 0, 50, {} },
        { 40, 40, 100, 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.imageWidth) + "x" + juce::String (c.imageHeight) + " in "
                      + juce::String (c.width) + "x" + juce::String (c.height));
        EXPECT_EQ (SWImageButton::fitImage (c.imageWidth, c.imageHeight, c.width, c.height), c.expected);

        // Drawn where it is fitted, stretched onto the rectangle (no brush fill, no smearing).
        ProbeButton button;
        button.setSize (c.width, c.height);
        const auto picture = solid (juce::Colours::red, c.imageWidth, c.imageHeight);
        button.setImages (picture, {}, {}, {});
        const auto out = paintButtonOnBlack (button, c.width, c.height);
        // Ink outside the fitted rectangle would widen this box, and a picture drawn too small
        // would shrink it. For the empty cases both sides are the empty rectangle.
        EXPECT_EQ (inkBounds (out), c.expected);
        if (! c.expected.isEmpty())
        {
            EXPECT_EQ (out.getPixelAt (c.expected.getCentreX(), c.expected.getCentreY()), juce::Colours::red);
        }
    }
}

// The cases fix an order of precedence. Disabled comes first and has no fallback: without its own
// picture nothing is drawn. Pressed or toggled on comes next, before mouse over, and a toggled
// button without a down picture falls back to over, then normal. The caption colour follows the
// state and not the picture used: toggled on with neither picture paints red but keeps the down
// caption colour.
TEST (SWImageButton, PictureAndCaptionColourFollowTheState)
{
    const auto normal = solid (juce::Colours::red, 10, 10), over = solid (juce::Colours::lime, 10, 10),
               down = solid (juce::Colours::blue, 10, 10), disabled = solid (juce::Colours::grey, 10, 10);
    const juce::Image none;
    enum Caption
    {
        normalCaption,
        overCaption,
        downCaption,
        disabledCaption
    };
    struct Case
    {
        const char* name;
        bool enabled, toggled;
        juce::Button::ButtonState state;
        bool withDown, withOver, withDisabled;
        juce::Colour expected; // transparent black: nothing drawn
        Caption caption;
    };
    // Equal to the backdrop of paintButtonOnBlack, so a button that draws nothing gives this
    // colour. It also marks the case in which getCurrentImage must be invalid.
    const auto nothing = juce::Colours::black;
    const Case cases[] = {
        { "normal", true, false, juce::Button::buttonNormal, true, true, true, juce::Colours::red, normalCaption },
        { "mouse over", true, false, juce::Button::buttonOver, true, true, true, juce::Colours::lime, overCaption },
        { "over without an over picture", true, false, juce::Button::buttonOver, true, false, true, juce::Colours::red, overCaption },
        { "pressed", true, false, juce::Button::buttonDown, true, true, true, juce::Colours::blue, downCaption },
        { "toggled on, mouse elsewhere", true, true, juce::Button::buttonNormal, true, true, true, juce::Colours::blue, downCaption },
        { "toggled on without a down picture", true, true, juce::Button::buttonNormal, false, true, true, juce::Colours::lime, downCaption },
        { "toggled on with neither", true, true, juce::Button::buttonNormal, false, false, true, juce::Colours::red, downCaption },
        { "toggled on with the mouse over", true, true, juce::Button::buttonOver, true, true, true, juce::Colours::blue, downCaption },
        { "disabled", false, false, juce::Button::buttonNormal, true, true, true, juce::Colours::grey, disabledCaption },
        { "disabled and toggled on", false, true, juce::Button::buttonOver, true, true, true, juce::Colours::grey, disabledCaption },
        { "disabled without a disabled picture", false, false, juce::Button::buttonNormal, true, true, false, nothing, disabledCaption },
    };
    // Indexed by Caption, so the order here must match the enum.
    const juce::Colour captions[] = { juce::Colours::white, juce::Colours::yellow, juce::Colours::orange, juce::Colours::darkgrey };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProbeButton button;
        button.setSize (10, 10);
        button.setColour (SWImageButton::captionColourId, captions[normalCaption]);
        button.setColour (SWImageButton::captionOverColourId, captions[overCaption]);
        button.setColour (SWImageButton::captionDownColourId, captions[downCaption]);
        button.setColour (SWImageButton::captionDisabledColourId, captions[disabledCaption]);
        button.setImages (normal, c.withOver ? over : none, c.withDown ? down : none, c.withDisabled ? disabled : none);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        // Set last, because JUCE works out a button's state afresh when its enablement changes,
        // which would overwrite a state set earlier.
        button.setState (c.state);

        EXPECT_EQ (button.getCurrentImage().isValid(), c.expected != nothing);
        EXPECT_EQ (paintButtonOnBlack (button, 10, 10).getPixelAt (5, 5), c.expected);
        EXPECT_EQ (button.getCaptionColour(), captions[c.caption]);
    }
}

TEST (SWImageButton, CaptionRunsAcrossTheTopOnlyWhenShown)
{
    ProbeButton button;
    button.setSize (80, 60);
    button.setButtonText ("WWWW");
    // A fully transparent picture leaves no ink, so whatever the box finds must come from the
    // caption.
    button.setImages (solid (juce::Colours::black.withAlpha (0.0f), 80, 60), {}, {}, {});
    button.setColour (SWImageButton::captionColourId, juce::Colours::white);
    EXPECT_TRUE (inkBounds (paintButtonOnBlack (button, 80, 60)).isEmpty());

    button.showCaption = true;
    button.setCaptionFont (juce::Font (12.0f, juce::Font::bold));
    const auto ink = inkBounds (paintButtonOnBlack (button, 80, 60));
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_LE (ink.getBottom(), 16) << "within the font height + 4 at the top";
    EXPECT_NEAR (ink.getCentreX(), 40, 2) << "centred across";
}

TEST (SWImageButton, DoubleClickReachesTheParent)
{
    struct Parent : juce::Component
    {
        int doubleClicks = 0;
        juce::Point<float> where;
        void mouseDoubleClick (const juce::MouseEvent& e) override
        {
            ++doubleClicks;
            where = e.position;
        }
    } parent;
    SWImageButton button;
    parent.setBounds (0, 0, 200, 100);
    parent.addAndMakeVisible (button);
    button.setBounds (50, 20, 40, 40);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // The event is built by hand at (5, 5) inside the button and handed straight to the handler,
    // so no real mouse input is needed. With the button at (50, 20), the parent must see (55, 25).
    const juce::MouseEvent event (source, { 5.0f, 5.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button,
                                  juce::Time::getCurrentTime(), { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 2, false);
    button.mouseDoubleClick (event);
    EXPECT_EQ (parent.doubleClicks, 1);
    EXPECT_EQ (parent.where, juce::Point<float> (55.0f, 25.0f)) << "in the parent's coordinates";

    SWImageButton orphan;
    orphan.mouseDoubleClick (event); // no parent: nothing to pass on, no crash
}
