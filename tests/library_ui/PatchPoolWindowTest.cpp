/*
 * Runs the pool panel and its dialogs in real JUCE windows, and skips where there is no display.
 * The first test edits a patch through its properties form, then compares the patch file and the
 * saved index after the rename and after the undo. The second opens dialogs through the program's
 * own modal runner and inspects them from a timer, since the call blocks while a dialog is up.
 */
#include "PoolPanelRig.h"

#include "ui/dialogs/IRPropertiesComponent.h"
#include "ui/dialogs/PatchGroupPropertiesComponent.h"
#include "ui/dialogs/PatchPropertiesComponent.h"
#include "ui/look/StrumwellLookAndFeel.h"
#include "protocol/patch/PatchBlock.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
// In a real window (under Xvfb): Properties renames the patch in its file and in the index,
// Undo restores both, and the panel is photographed over the seeded library.
TEST (PatchPoolWindow, PropertiesRenameFileAndIndexAndUndoRestoresThem)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";
    // Counted as a program, JUCE installs its X error handlers: a bare Xvfb has no window manager
    // and refuses some window properties, which would otherwise end the process.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    PoolPanelRig rig;
    StrumwellLookAndFeel look;
    juce::DocumentWindow window ("Patch Pool", juce::Colour (28, 32, 38), 0);
    window.setLookAndFeel (&look);
    window.setUsingNativeTitleBar (false); // no window manager under Xvfb
    // The rig owns the panel, so the window only borrows it, and takes its size from it.
    window.setContentNonOwned (rig.panel.get(), true);
    window.setVisible (true);

    // Called for its side effect: item() opens the group it finds, so the patches are visible in
    // the picture.
    for (const char* group : { "Clean Sounds", "Heavy", "Backup_TRX-5_20240517_14_05" })
        rig.item (group);
    rig.selectOnly ({ rig.item ("Heavy", "Crunch") });
    runMessageLoopUntil ([] { return false; }, 300);

    const auto shot = rig.panel->createComponentSnapshot (rig.panel->getLocalBounds());
    const auto folder = juce::SystemStats::getEnvironmentVariable ("STRUMWELL_SCREENSHOT_DIR", STRUMWELL_SCREENSHOT_DIR);
    const auto target = juce::File (folder).getChildFile ("patch-pool.png");
    target.getParentDirectory().createDirectory();
    // A JUCE file stream appends to a file that exists, so an old picture has to go first. The
    // block around the stream closes the file before the test moves on.
    target.deleteFile();
    {
        juce::FileOutputStream out (target);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }

    auto* lead = rig.item ("Lead");
    // The path is taken before the rename and read again after it: the new name goes into the
    // file's contents, while the file stays where it is.
    const auto file = rig.panel->getStore().entryFile (lead->getNode());
    juce::MemoryBlock before;
    file.loadFileAsData (before);
    // Types the new name and presses OK as a user would. The form is deleted by the rig once this
    // returns, so only the result code is handed back.
    rig.dialogAnswer = [] (juce::Component* content) {
        auto* form = dynamic_cast<PatchPropertiesComponent*> (content);
        form->getNameEditor().setText ("Solo Lead");
        form->buttonClicked (&form->getOkButton());
        return form->getChosenResult();
    };
    lead->showProperties();

    DevicePatch reread;
    ASSERT_TRUE (loadPatchFile (file, reread));
    EXPECT_EQ (reread.name, "Solo Lead");
    // A separate store, so the name is checked in the index on disk. Loading it again after the
    // undo picks up the restored entry.
    PoolStore index (PoolTraits::patchPool(), rig.documents.getChildFile ("Patches"), {}, rig.undo);
    index.load();
    EXPECT_TRUE (index.getRoot().getChildWithProperty ("name", "Solo Lead").isValid());

    rig.undo.undo();
    juce::MemoryBlock after;
    file.loadFileAsData (after);
    // Compared byte by byte: the undo has to restore the whole file, not just the name in it.
    EXPECT_EQ (after, before);
    index.load();
    EXPECT_TRUE (index.getRoot().getChildWithProperty ("name", "Lead").isValid());
    // Window, look and panel are taken apart explicitly, so none still refers to another when the
    // locals are destroyed.
    window.clearContentComponent();
    window.setLookAndFeel (nullptr);
}

// The pools' dialogs in the program's dialog window: a 24-pixel title bar without its close button.
TEST (PatchPoolWindow, PropertiesAndRenameDialogsHaveTheShortTitleBarWithoutAClose)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    PoolPanelRig rig;
    StrumwellLookAndFeel look;
    // The dialog windows are created inside runPoolDialog(), out of reach from here, so the look
    // is set as the default. It is reset at the end because the object is a local.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    const std::pair<juce::Component*, const char*> dialogs[] = {
        { new PatchGroupPropertiesComponent (rig.item ("Heavy")->getNode()), "Patch Group Properties" },
        { new IRPropertiesComponent (juce::ValueTree ("IR", { { "name", "Room" }, { "filename", "Room.wav" } })), "Rename IR" },
    };
    for (const auto& [content, title] : dialogs)
    {
        // Shared with the timer callback, which could still run after this pass of the loop has
        // ended.
        auto seen = std::make_shared<bool> (false);
        // Scheduled before the dialog opens, because runPoolDialog() does not return until the
        // dialog is dismissed. Leaving the modal state with 0 is what gives the result expected
        // below.
        juce::Timer::callAfterDelay (500, [seen, title = juce::String (title)] {
            auto* manager = juce::ModalComponentManager::getInstance();
            auto* window = manager->getNumModalComponents() > 0
                               ? dynamic_cast<juce::DialogWindow*> (manager->getModalComponent (0)) : nullptr;
            if (window == nullptr)
                return;
            *seen = true;
            EXPECT_EQ (window->getTitleBarHeight(), 24) << title;
            EXPECT_TRUE (window->getCloseButton() == nullptr || ! window->getCloseButton()->isVisible()) << title;
            EXPECT_FALSE (window->isResizable()) << title;
            window->exitModalState (0);
        });
        // Keeps the test from hanging if the first callback finds no dialog window. Cancelling
        // yields 0 as well, so the result alone proves nothing and the flag is checked too.
        juce::Timer::callAfterDelay (10000, [] { juce::ModalComponentManager::getInstance()->cancelAllModalComponents(); });
        EXPECT_EQ (PoolPanelComponent::runPoolDialog (content, title, 352, 176), 0);
        EXPECT_TRUE (*seen) << title << ": no dialog window";
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
} // namespace strumwell::test
