/*
 * Opens the IR page in a real window, with a connected device behind the list, and works it as a
 * user would: files dropped on the pool, a slot renamed in its cell, a group dragged over the
 * list. Two pictures are written on the way, and the checks read the editor, the device's slot,
 * the list and one pixel. The rig comes first, then the page that takes over its list and panel,
 * then the window, so they are destroyed in the opposite order.
 */
#include "IrRig.h"

#include "ui/look/StrumwellLookAndFeel.h"
#include "controller/core/SW.h"
#include "pages/IRPageComponent.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
namespace
{
struct PageWindow : juce::DocumentWindow
{
    explicit PageWindow (IRPageComponent* page) : juce::DocumentWindow ("IR page", juce::Colours::black, 0)
    {
        setLookAndFeel (&look);
        setUsingNativeTitleBar (false); // no window manager under Xvfb
        setContentNonOwned (page, false);
        setBounds (0, 0, 1400, 860);
        setVisible (true);
    }
    // look is a member and dies before the base window does, so the window must let go of it here.
    ~PageWindow() override { setLookAndFeel (nullptr); }
    StrumwellLookAndFeel look;
};

void writePng (juce::Component& component, const char* name)
{
    const auto folder = juce::File (STRUMWELL_SCREENSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    // FileOutputStream continues at the end of an existing file, so an older picture has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (component.createComponentSnapshot (component.getLocalBounds()), out);
}
} // namespace

TEST (IRPageWindow, ThePageShowsTheSlotsBesideThePoolAndRenamesInPlace)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";
    // Counted as a program, JUCE installs its X error handlers: a bare Xvfb refuses some
    // window properties, which would otherwise end the process.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    IrDeviceRig rig;
    auto* root = rig.poolRig->panel->getRootItem();
    root->filesDropped ({ irFixture ("sources/Room.wav").getFullPathName(), irFixture ("sources/Hall.wav").getFullPathName(),
                          irFixture ("sources/Plate.wav").getFullPathName() }, 0);
    root->filesDropped ({ irFixture ("sources/Spring.wav").getFullPathName() }, 1);
    rig.poolRig->item ("New IR Group 1")->setOpen (true);
    auto* list = rig.list.release();
    // From here the rig's panel pointer is null: its item() and selectOnly() would dereference it,
    // while slotName() still works.
    IRPageComponent page (std::unique_ptr<IRListComponent> (list), std::move (rig.poolRig->panel));
    PageWindow window (&page);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.isShowing(); }));
    list->getViewport()->setViewPosition (0, 47 * 56);
    // The condition never holds, so the loop just runs until its time limit and the page can
    // paint.
    runMessageLoopUntil ([] { return false; }, 300);
    writePng (page, "ir-page.png");

    // Typing into a user row's name: at most nine characters reach the slot.
    auto* cell = dynamic_cast<juce::Label*> (list->getCellComponent (3, 50));
    ASSERT_NE (cell, nullptr);
    cell->showEditor();
    auto* editor = cell->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->selectAll();
    editor->insertTextAtCaret ("ABCDEFGHIJKL");
    EXPECT_EQ (editor->getText(), "ABCDEFGHI");
    // false keeps the typed text instead of discarding it; the editor must not be used afterwards.
    cell->hideEditor (false);
    EXPECT_EQ (rig.slotName (50), "ABCDEFGHI");
    EXPECT_EQ (list->getCellText (3, 50), "ABCDEFGHI");

    // A pool group dragged over the first user row: three frames.
    page.getPool().getTree().getRootItem()->getSubItem (0)->setSelected (true, true);
    const auto rowY = list->getRowPosition (50, true).getY();
    list->itemDragEnter ({ juce::var ("IRPoolGroup"), nullptr, { 100, rowY + 40 } });
    EXPECT_EQ (list->getDragCount(), 3);
    runMessageLoopUntil ([] { return false; }, 200);
    writePng (page, "ir-page-drag.png");
    const auto snapshot = list->createComponentSnapshot (list->getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (1, rowY + 20), juce::Colour (246, 171, 109));
    list->itemDragExit ({ juce::var ("IRPoolGroup"), nullptr, {} });
    window.clearContentComponent();
}
} // namespace strumwell::test
