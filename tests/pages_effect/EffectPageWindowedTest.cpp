/*
 * Puts the effect page and its properties dialog on a real display, checks a few texts and sizes,
 * and saves a picture of both. Usage counts, storage figures and the processing capacity are set
 * up first, then the page is built in a window and the message loop runs until pool and list are
 * filled. A synthetic double-click on a list row opens the dialog, which is then looked up among
 * the desktop's windows. On the normal path things go in the order dialog, window, page, and last
 * the look and feel they draw with.
 */
#include "EffectPageFixture.h"

#include "ui/dialogs/EffectPropertiesComponent.h"
#include "ui/look/StrumwellLookAndFeel.h"
#include "controller/core/SW.h"
#include "pages/EffectPageComponent.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
namespace
{
// True means that the file was opened and the PNG written; a folder that cannot be written to
// makes the calling test fail instead of passing without a picture.
bool savePicture (const juce::Image& shot, const char* name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("STRUMWELL_SCREENSHOT_DIR", STRUMWELL_SCREENSHOT_DIR);
    const auto target = juce::File (folder).getChildFile (name);
    target.getParentDirectory().createDirectory();
    // A FileOutputStream on an existing file starts at its end, so without this the new picture
    // would be appended to the old one.
    target.deleteFile();
    juce::FileOutputStream out (target);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out);
}
} // namespace

// In a real window (under Xvfb): the page connected at 1280 x 700 with a pool group open and an
// effect selected, then the properties dialog opened from the list.
class EffectPageWindowed : public EffectPageFixture
{
};

TEST_F (EffectPageWindowed, PageAndPropertiesDialog)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";
    // Counted as a program, JUCE installs its X error handlers: a bare Xvfb has no window manager.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    using namespace showcaseIds;
    setUsage (comp, 3);
    setUsage (overdrive, 1);
    auto figures = files().store().figures();
    figures.reportedFree = 1000;
    figures.reportedTotal = 4000;
    files().store().setFigures (figures);
    rig.run (0x6029);
    rig.run (0x6411); // the processing capacity the power column divides by
    // Checked here because the capacity is a divisor: zero would spoil the power column long
    // before a later check noticed.
    ASSERT_GT (sw().getDspCapacity(), 0);

    StrumwellLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    // Whatever way the test ends, the dialog goes before the look and feel.
    struct CloseDialogs
    {
        // Deleting a cancelled modal dialog takes further messages, so the loop runs until nothing
        // is modal and then 100 ms more. The default look and feel is reset last, while the local
        // object is still alive; JUCE keeps just a pointer to it.
        ~CloseDialogs()
        {
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            runMessageLoopUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 2000);
            runMessageLoopUntil ([] { return false; }, 100);
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }
    } closeDialogs;
    {
        EffectPageComponent page (sw());
        juce::DocumentWindow window ("Effect", juce::Colour (28, 32, 38), 0);
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (&page, false);
        page.setSize (1280, 700);
        window.setSize (1280, 700);
        // The outer size includes title bar and border, so the content size is set last to give
        // the page its full 1280 x 700.
        window.setContentComponentSize (1280, 700);
        window.setVisible (true);
        page.getList().deviceStateChanged();
        page.getPool().deviceStateChanged();
        ASSERT_TRUE (pumpUntil ([&] { return page.getPool().getRootItem() != nullptr && ! page.getList().getRows().empty(); }));
        auto* reverb = group (page.getPool(), "Reverb");
        ASSERT_NE (reverb, nullptr);
        auto* plateRow = effectItem (page.getPool(), plate);
        plateRow->setSelected (true, true);
        page.getList().selectRow (0);
        // A condition that stays false turns this into a plain wait: messages and repaints are
        // handled for 400 ms before the picture is taken.
        runMessageLoopUntil ([] { return false; }, 400);
        EXPECT_EQ (page.getPool().getInfoPanel().getTitle(), "Plate [Reverb]");
        EXPECT_TRUE (savePicture (page.createComponentSnapshot (page.getLocalBounds()), "effect-page.png"));

        const auto firstId = page.getList().getRows().front().effectId;
        // Row 0, column 2; the 2 near the end of the event is the click count and the false means
        // that the mouse was not dragged.
        page.getList().cellDoubleClicked (0, 2, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {},
                                                                   {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &page, &page,
                                                                   juce::Time::getCurrentTime(), {},
                                                                   juce::Time::getCurrentTime(), 2, false));
        juce::DialogWindow* dialog = nullptr;
        // The dialog opens as a desktop window of its own and not as a child of the page, so the
        // top-level components are searched again on each poll. On a timeout the number of modal
        // components is printed, which tells a dialog of another type from none at all.
        ASSERT_TRUE (pumpUntil ([&] {
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents() && dialog == nullptr; ++i)
                dialog = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i));
            return dialog != nullptr;
        }, 5000)) << juce::ModalComponentManager::getInstance()->getNumModalComponents();
        auto* sheet = dynamic_cast<EffectPropertiesComponent*> (dialog->getContentComponent());
        ASSERT_NE (sheet, nullptr);
        EXPECT_EQ (dialog->getName(), "Effect Properties");
        EXPECT_EQ (sheet->getWidth(), 535);
        EXPECT_EQ (sheet->getHeight(), 337);
        EXPECT_FALSE (sheet->getTitleLabel().getText().isEmpty()) << std::hex << firstId;
        runMessageLoopUntil ([] { return false; }, 300);
        EXPECT_TRUE (savePicture (dialog->createComponentSnapshot (dialog->getLocalBounds()), "effect-properties.png"));
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        runMessageLoopUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 2000);
        // The page is a local object that the window does not own, so it is detached while both
        // still exist.
        window.clearContentComponent();
    }
}
} // namespace strumwell::test
