/*
 * Paints an effect's description in two places, the list's comment cell and the information panel,
 * and checks the pictures by where their ink lies. savePicture writes each image to a folder for
 * viewing; inkIn scans the pixel rows and reports how many lines of text there are and their
 * bounds, which the tests compare with the boxes the text must keep to. Both tests start from the
 * same effect, whose description has four lines.
 */
#include "EffectPageFixture.h"

#include "ui/look/StrumwellLookAndFeel.h"
#include "controller/core/SW.h"
#include "library/effects/EffectPoolInfoComponent.h"
#include "pages/effect/EffectListComponent.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
namespace
{
const juce::Colour backdrop { 0, 0, 0 };

void savePicture (const juce::Image& shot, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("STRUMWELL_SCREENSHOT_DIR", STRUMWELL_SCREENSHOT_DIR);
    const auto target = juce::File (folder).getChildFile (name);
    target.getParentDirectory().createDirectory();
    // FileOutputStream goes on from the end of an existing file, so an older picture has to be
    // removed first.
    target.deleteFile();
    juce::FileOutputStream out (target);
    EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out)) << name;
}

// The differences of the three channels are added up: grey 20 on black gives 60 and is not ink,
// grey 21 gives 63 and is. This leaves out the faintest edges of letters.
bool isInk (juce::Colour pixel, juce::Colour background)
{
    return std::abs (pixel.getRed() - background.getRed()) + std::abs (pixel.getGreen() - background.getGreen())
               + std::abs (pixel.getBlue() - background.getBlue())
           > 60;
}

// The rows of the area holding ink, as runs: the lines of text a picture shows.
struct Ink
{
    int lines = 0;
    int top = -1, bottom = -1, left = -1, right = -1; // the ink's bounds; -1 without ink
};

// A line of text is a run of neighbouring rows with ink, so two lines count apart when at least
// one empty row lies between them. The area is clipped to the image first; bottom and right are
// one past the last ink pixel, like the edges of a juce::Rectangle.
Ink inkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    Ink ink;
    bool inLine = false;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        bool any = false;
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isInk (image.getPixelAt (x, y), background))
            {
                any = true;
                // min would hold on to the starting -1, so left needs this check; for right, max
                // drops it by itself.
                ink.left = ink.left < 0 ? x : std::min (ink.left, x);
                ink.right = std::max (ink.right, x + 1);
            }
        if (any)
        {
            if (ink.top < 0)
                ink.top = y;
            ink.bottom = y + 1;
        }
        if (any && ! inLine)
            ++ink.lines;
        inLine = any;
    }
    return ink;
}

class DescriptionPicture : public EffectPageFixture
{
protected:
    void SetUp() override
    {
        EffectPageFixture::SetUp();
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
    }

    void TearDown() override
    {
        // The look is a member of this fixture, so JUCE has to let go of it here, before it is
        // destroyed.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        EffectPageFixture::TearDown();
    }

    StrumwellLookAndFeel look;
};
} // namespace

// The list's comment cell: line breaks become blanks and the text takes three lines at most,
// inside the cell's text box (x 24, y 8, width - 32 wide, row height - 16 high).
TEST_F (DescriptionPicture, TheListsCommentCellShowsThreeLinesAtMost)
{
    using namespace showcaseIds;
    EffectListComponent list (sw(), nullptr);
    list.setSize (900, 600);
    list.refresh();
    settle();
    int row = -1;
    for (size_t i = 0; i < list.getRows().size(); ++i)
        if ((uint32_t) list.getRows()[i].effectId == overdrive)
            row = (int) i;
    ASSERT_GE (row, 0);
    ASSERT_EQ (list.getRows()[(size_t) row].description, "Warm overdrive.\nLine two.\nLine three.\nLine four.");

    struct Case
    {
        int width;
        int minLines, maxLines;
    };
    const int height = list.getRowHeight();
    // The text box is 32 narrower than the cell: 968, 268, 148 and 58. In the widest, the four
    // sentences joined by blanks fit on one line; in the two narrowest they fill all three.
    for (const auto& c : { Case { 1000, 1, 1 }, Case { 300, 1, 2 }, Case { 180, 3, 3 }, Case { 90, 3, 3 } })
    {
        SCOPED_TRACE (c.width);
        juce::Image image (juce::Image::RGB, c.width, height, true);
        {
            juce::Graphics g (image);
            g.fillAll (backdrop);
            list.paintCell (g, row, 4, c.width, height, false);
        }
        savePicture (image, "effect-list-comment-" + juce::String (c.width) + ".png");
        const auto ink = inkIn (image, image.getBounds(), backdrop);
        EXPECT_GE (ink.lines, c.minLines);
        EXPECT_LE (ink.lines, c.maxLines);
        EXPECT_GE (ink.top, 8);
        EXPECT_LE (ink.bottom, height - 8);
        EXPECT_GE (ink.left, 24);
        // The box starts at 24 and is width - 32 wide, so it ends at width - 8, which is 292 for a
        // cell of 300.
        EXPECT_LE (ink.right, c.width - 8);
    }
}

// The information panel's description keeps to its box above the version line, whatever the
// number of its lines.
TEST_F (DescriptionPicture, ThePanelsDescriptionStaysAboveTheVersion)
{
    using namespace showcaseIds;
    EffectPoolComponent pool (sw());
    pool.setSize (300, 700);
    pool.refresh();
    auto* row = effectItem (pool, overdrive);
    ASSERT_NE (row, nullptr);
    row->setSelected (true, true);
    auto& panel = pool.getInfoPanel();
    ASSERT_EQ (panel.getEffectId(), (int) overdrive);
    ASSERT_EQ (panel.getDescription().getText(), "Warm overdrive.\nLine two.\nLine three.\nLine four.");

    const auto box = panel.getDescription().getBounds();
    const auto check = [&] (const juce::String& name, int expectedLines) {
        SCOPED_TRACE (name);
        const auto shot = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        savePicture (shot, name);
        const auto lines = inkIn (shot, box, EffectPoolInfoComponent::background);
        EXPECT_EQ (lines.lines, expectedLines);
        EXPECT_GE (lines.top, box.getY());
        // The strip between the end of the description's box and the top of the version line; text
        // running out of the box would show up here.
        const auto below = inkIn (shot, { box.getX(), box.getBottom(), box.getWidth(), panel.getVersion().getY() - box.getBottom() },
                                  EffectPoolInfoComponent::background);
        EXPECT_EQ (below.lines, 0) << "nothing between the description and the version";
        const auto versionLine = inkIn (shot, panel.getVersion().getBounds(), EffectPoolInfoComponent::background);
        EXPECT_EQ (versionLine.lines, 1) << "the version text, untouched by the description";
    };
    check ("effect-pool-info-description.png", 4); // each line break starts a line

    // A description longer than the box: the box cuts it, the version keeps its line.
    auto* fx = model ("SHOD.VD2");
    ASSERT_NE (fx, nullptr);
    std::string kept;
    {
        // The lock is held just for the change and is free again when setEffect makes the panel
        // take up the new text. check reports through EXPECT and does not leave the test, so the
        // old description is put back even after a failure.
        std::lock_guard<std::recursive_mutex> guard (sw().getDataLock());
        kept = fx->description;
        fx->description = "One\nTwo\nThree\nFour\nFive\nSix\nSeven\nEight";
    }
    panel.setEffect ((int) overdrive);
    // Eight lines go in and five fit the box.
    check ("effect-pool-info-long-description.png", 5);
    std::lock_guard<std::recursive_mutex> guard (sw().getDataLock());
    fx->description = kept;
}
} // namespace strumwell::test
