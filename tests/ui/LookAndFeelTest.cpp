/*
 * Checks the application's custom drawing by painting single parts into images on black and
 * counting the pixels that differ from a background colour within chosen rectangles. An area that
 * must hold something is tested against a minimum count, which leaves room for font differences,
 * and an area that must stay empty against 0. Exact colours are compared only at points inside
 * flat shapes. The look and feel tests share the one instance that MainWindow hands out, while the
 * device status message is a free function.
 */
#include "Probe.h"

#include "ui/look/DeviceStatusMessage.h"
#include "ui/look/StrumwellLookAndFeel.h"
#include "app/shell/MainWindow.h"

#include <gtest/gtest.h>

using strumwell::test::inkIn;
using strumwell::test::paintInto;

namespace
{
const juce::Colour black = juce::Colours::black;
const juce::Colour statusGrey (166, 166, 166);
StrumwellLookAndFeel& lookAndFeel()
{
    return MainWindow::getStrumwellLookAndFeel();
}
} // namespace

TEST (DeviceStatusMessage, PanelSitsInACentredBlockAndNeedsAState)
{
    struct Case
    {
        int width, state, pictureX; // pictureX -1: no picture
        bool text;
    };
    // States 0 and 4 show picture and text, 1, 6 and 7 text alone, and 2, 3 and 8 nothing. The 700
    // px case is narrower than the 720 px block, so the picture moves to the left edge.
    const Case cases[] = {
        { 1280, 0, 280, true }, { 1280, 4, 280, true }, { 700, 0, 0, true },
        { 1280, 1, -1, true }, { 1280, 6, -1, true }, { 1280, 7, -1, true },
        { 1280, 3, -1, false }, { 1280, 2, -1, false }, { 1280, 8, -1, false },
    };
    const int height = 600;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " state " + juce::String (c.state));
        const auto image = paintInto (c.width, height, [&] (juce::Graphics& g) {
            drawDeviceStatusMessage (g, c.width, height, c.state);
        });
        // The left edge of the 720 px block: (1280 - 720) / 2 = 280, or 0 when the block does not
        // fit. Text starts 120 px further in, at 400 for a width of 1280.
        const int m = c.width < 720 ? 0 : (c.width - 720) / 2;
        const juce::Rectangle<int> mainLine (m + 120, height / 2 - 40, c.width - m - 120, 60);
        EXPECT_EQ (inkIn (image, mainLine, black) > 50, c.text);
        // The strip stops 2 px before the text, so in the states without a picture it must be
        // empty.
        EXPECT_EQ (inkIn (image, { 0, 0, m + 118, height }, black) > 0, c.pictureX >= 0)
            << "nothing left of the text but the picture";
        if (c.pictureX >= 0)
        {
            EXPECT_GT (inkIn (image, { c.pictureX, height / 2 - 50, 99, 99 }, black), 200);
            // At width 700 the picture starts at 0, so this rectangle has no width and the count
            // is 0 in any case.
            EXPECT_EQ (inkIn (image, { 0, height / 2 - 50, c.pictureX, 99 }, black), 0);
            EXPECT_GT (inkIn (image, { m + 120, height / 2, 400, 45 }, black), 100) << "the two hints";
        }
        if (! c.text)
        {
            EXPECT_EQ (inkIn (image, image.getBounds(), black), 0);
        }
    }
}

TEST (LookAndFeel, ButtonBackgroundIsAnOutlineOnlyAndNothingWhenTransparent)
{
    juce::TextButton button ("b");
    button.setBounds (0, 0, 80, 30);
    for (const bool transparent : { false, true })
    {
        const auto colour = transparent ? juce::Colours::transparentBlack : juce::Colour (0xFF282F39);
        const auto image = paintInto (80, 30, [&] (juce::Graphics& g) {
            lookAndFeel().drawButtonBackground (g, button, colour, false, false);
        });
        if (transparent)
            EXPECT_EQ (inkIn (image, image.getBounds(), black), 0);
        else
        {
            // The strip along the top edge stays 10 px away from the corners; the one below it
            // lies well inside the frame, where a filled background would show.
            EXPECT_GT (inkIn (image, { 10, 1, 60, 4 }, black), 50) << "the frame";
            EXPECT_EQ (inkIn (image, { 10, 8, 60, 14 }, black), 0) << "no fill";
        }
    }
}

TEST (LookAndFeel, FavColumnShowsTheStarAndItsSortArrowButNoText)
{
    juce::TableHeaderComponent header;
    // Draws one column of 60 by 28 px; only the name and the sort flags differ between the calls.
    const auto draw = [&] (const char* name, int flags) {
        return paintInto (60, 28, [&] (juce::Graphics& g) {
            lookAndFeel().drawTableHeaderColumn (g, header, name, 1, 60, 28, false, false, flags);
        });
    };
    const auto sortedFav = draw ("Fav", juce::TableHeaderComponent::sortable | juce::TableHeaderComponent::sortedForwards);
    // tw = 52, m = 14: the arrow box starts at x 38, the star at ((52 - 14) - 16) / 2 = 11.
    EXPECT_GT (inkIn (sortedFav, { 11, 6, 16, 16 }, black), 40) << "the star";
    EXPECT_GT (inkIn (sortedFav, { 38, 4, 8, 20 }, black), 4) << "the arrow";
    // The star starts at x 11, so a column name drawn from the left would show up here.
    EXPECT_EQ (inkIn (sortedFav, { 0, 0, 10, 28 }, black), 0);

    const auto plainFav = draw ("Fav", 0);
    // With no arrow to make room for, the star is centred in the 52 px: (52 - 16) / 2 = 18. It
    // ends at 34, so the strip from 38 on must be empty.
    EXPECT_GT (inkIn (plainFav, { 18, 6, 16, 16 }, black), 40) << "centred in the whole width without an arrow";
    EXPECT_EQ (inkIn (plainFav, { 38, 0, 22, 28 }, black), 0);

    const auto named = draw ("Name", 0);
    EXPECT_GT (inkIn (named, { 4, 0, 52, 26 }, black), 40);
    EXPECT_EQ (named.getPixelAt (0, 0), black);
}

TEST (LookAndFeel, OnlyIconOnlyPopupItemsGetTheFrameAndHighlight)
{
    juce::DrawableRectangle icon;
    icon.setRectangle (juce::Rectangle<float> (0, 0, 10, 10));
    icon.setFill (juce::Colours::red);
    const juce::Rectangle<int> area (0, 0, 100, 40);

    // An item with an icon but no text, both highlighted and ticked, so the frame and the
    // highlight have to appear together.
    const auto iconOnly = paintInto (100, 40, [&] (juce::Graphics& g) {
        lookAndFeel().drawPopupMenuItem (g, area, false, true, true, true, false, {}, {}, &icon, nullptr);
    });
    EXPECT_EQ (iconOnly.getPixelAt (1, 20), juce::Colour (223, 248, 255)) << "the tick frame";
    EXPECT_EQ (iconOnly.getPixelAt (3, 3), juce::Colour (54, 66, 88)) << "the highlight inside it";
    EXPECT_EQ (iconOnly.getPixelAt (0, 20), black) << "the frame sits 1 px in";
    // The icon is only 10 px wide, so it reaches the middle of the 100 px area only if it is moved
    // there.
    EXPECT_EQ (iconOnly.getPixelAt (50, 20), juce::Colours::red) << "the icon scaled into the middle";

    const auto withText = paintInto (100, 40, [&] (juce::Graphics& g) {
        lookAndFeel().drawPopupMenuItem (g, area, false, true, false, false, false, "Item", {}, &icon, nullptr);
    });
    EXPECT_NE (withText.getPixelAt (1, 20), juce::Colour (223, 248, 255)) << "the framework's way: no frame";
}

TEST (LookAndFeel, TitleBarAndWindowButtons)
{
    // The last argument keeps the window off the desktop; it only serves as the source of the
    // title and state for the drawing call.
    juce::DocumentWindow window ("Title", juce::Colours::grey, juce::DocumentWindow::allButtons, false);
    const auto image = paintInto (300, 24, [&] (juce::Graphics& g) {
        lookAndFeel().drawDocumentWindowTitleBar (window, g, 300, 24, 0, 300, nullptr, false);
    });
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (54, 66, 80));
    EXPECT_GT (inkIn (image, { 120, 0, 60, 24 }, juce::Colour (54, 66, 80)), 30) << "the centred title";

    // The entries of the list must share one type, so each tuple is built as int, const char* and
    // unsigned int.
    for (const auto& [type, name, colour] : { std::tuple { (int) juce::DocumentWindow::minimiseButton, "minimise", 0xFFAA8811u },
                                              std::tuple { (int) juce::DocumentWindow::maximiseButton, "maximise", 0xFF119911u },
                                              std::tuple { (int) juce::DocumentWindow::closeButton, "close", 0xFFDD1100u } })
    {
        // The factory returns a raw pointer that the caller owns.
        std::unique_ptr<juce::Button> button (lookAndFeel().createDocumentWindowButton (type));
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getName(), name);
        button->setBounds (0, 0, 24, 24);
        const auto drawn = strumwell::test::paintComponent (*button);
        EXPECT_EQ (drawn.getPixelAt (12, 12), juce::Colour (colour)) << name << ": the shape crosses the centre";
        EXPECT_EQ (drawn.getPixelAt (0, 0), black) << "no background";
    }
    // A button type it does not know gives null, so a caller has to check the result before using
    // it.
    EXPECT_EQ (lookAndFeel().createDocumentWindowButton (99), nullptr);
}
