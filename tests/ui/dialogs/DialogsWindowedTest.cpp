/*
 * Drives the property and save dialogs through a real modal loop against a simulated device, and
 * checks their size, their result and what they change. Modal cases go through runModally, which
 * opens the content, takes a picture of its window and hands it to a callback that reads values
 * out and presses a button. The test then looks at the edited data or at the requests the device
 * recorded. The connection, the device's memory and its request log outlive a single test, so
 * tests connect first and clear the log before an action whose requests they count.
 */
#include "SharedWindow.h"
#include "UiTestEnvironment.h"

#include "ui/dialogs/EffectPropertiesComponent.h"
#include "ui/dialogs/IRPropertiesComponent.h"
#include "ui/dialogs/ModalDialog.h"
#include "ui/dialogs/PatchGroupPropertiesComponent.h"
#include "ui/dialogs/PatchPropertiesComponent.h"
#include "ui/dialogs/SavePatchDialogComponent.h"
#include "app/demo/ScreenshotTaker.h"
#include "app/demo/SimulatedDevicePlug.h"
#include "ui/widgets/SWDialogComponent.h"
#include "ui/widgets/UndoManager.h"
#include "controller/core/SW.h"
#include "protocol/effects/VdlEffectList.h"
#include "protocol/patch/DevicePatch.h"
#include "sim/SimulatedDevice.h"
#include "sim/patches/DemoPatchBlocks.h"
#include "sim/patches/DevicePatches.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using strumwell::test::runMessageLoopUntil;

namespace
{
// Index 0 is the frontmost modal component. The result is null when nothing is modal, and also
// when the front component is not a dialog window, so callers check it before use.
juce::DialogWindow* shownDialog()
{
    auto* manager = juce::ModalComponentManager::getInstance();
    return manager->getNumModalComponents() == 0
               ? nullptr
               : dynamic_cast<juce::DialogWindow*> (manager->getModalComponent (0));
}

// Callers pass the top-level window rather than the content, so the picture includes the title
// bar. The name comes without its extension.
void savePicture (juce::Component& window, const char* name)
{
    window.repaint();
    ScreenshotTaker::writePng (window.createComponentSnapshot (window.getLocalBounds()),
                               juce::File (strumwell::test::UiTestEnvironment::screenshotFolder())
                                   .getChildFile (juce::String (name) + ".png"));
}

// Runs the content in the program's dialog window modally, as its opener does, and lets `drive`
// act on it once it has been painted; a dialog that is not found or not closed in time is
// cancelled (result -2), so a fault never hangs the run.
template <typename Content>
int runModally (Content* content, const char* title, int width, int height, const char* picture,
                std::function<void (Content&)> drive)
{
    // Shared rather than a plain local, because the 15-second callback usually fires after this
    // function has returned and still has to read the flag.
    auto finished = std::make_shared<bool> (false);
    // Both timers are set before the dialog opens, since ModalDialog::run blocks until it closes
    // and its message loop is what fires them.
    juce::Timer::callAfterDelay (500, [=] {
        auto* window = shownDialog();
        auto* shown = window == nullptr ? nullptr : dynamic_cast<Content*> (window->getContentComponent());
        if (shown == nullptr)
        {
            // Without the expected content there is nothing to drive. If a dialog window with
            // other content is up, it stays open until the second timer cancels it.
            ADD_FAILURE() << title << ": no dialog";
            return;
        }
        EXPECT_EQ (shown->getWidth(), width) << title;
        EXPECT_EQ (shown->getHeight(), height) << title;
        EXPECT_EQ (window->getTitleBarHeight(), 24) << title;
        EXPECT_EQ (window->getName(), TRANS (title));
        EXPECT_FALSE (window->isResizable());
        savePicture (*window, picture);
        drive (*shown);
    });
    // The flag is looked at before the window: a later test may have its own dialog open by then,
    // and that one must not be cancelled.
    juce::Timer::callAfterDelay (15000, [=] {
        if (*finished)
            return;
        ADD_FAILURE() << title << ": still open";
        if (auto* window = shownDialog())
            window->exitModalState (-2);
    });
    // Blocks here while the timers above run. The value is whatever the dialog exited with: in
    // these tests 1 for OK, 0 for Cancel and -2 for the forced exit.
    const int result = ModalDialog::run (content, TRANS (title), width, height);
    *finished = true;
    // The window may still be listed as modal just after the loop ends. Waiting for it to go keeps
    // the next call's shownDialog from picking up the old one.
    runMessageLoopUntil ([] { return shownDialog() == nullptr; }, 3000);
    return result;
}

SimulatedDevice& device()
{
    return strumwell::test::UiTestEnvironment::device().getDevice();
}

// The key that requestsWith needs to pick out the requests that save a patch.
std::vector<uint8_t> patchSaveKey()
{
    return SimulatedDevice::makerKey ({ 0x64, 0x0D });
}

// The requests the device received with that key, in order.
std::vector<std::vector<uint8_t>> requestsWith (const std::vector<uint8_t>& key)
{
    // The second body byte is skipped and may hold anything: key[0] is compared with body[0], and
    // key[1] onwards with body[2] onwards. A key of n bytes therefore reaches body[n], which is
    // why the body must be longer than the key.
    std::vector<std::vector<uint8_t>> found;
    for (const auto& message : device().getReceived())
    {
        if (! message.isSysEx())
            continue;
        // The SysEx data comes without its F0 and F7 framing bytes, so index 0 is the first byte
        // after F0.
        const auto* data = message.getSysExData();
        std::vector<uint8_t> body (data, data + message.getSysExDataSize());
        if (body.size() > key.size() && body[0] == key[0] && std::equal (key.begin() + 1, key.end(), body.begin() + 2))
            found.push_back (body);
    }
    return found;
}

// The save, edit-dump and display requests the device received, in order.
std::vector<std::string> receivedKinds()
{
    const std::pair<const char*, uint8_t> kinds[] = { { "save", 0x0D }, { "dump", 0x13 }, { "display", 0x02 } };
    std::vector<std::string> order;
    for (const auto& message : device().getReceived())
    {
        // Messages that are not SysEx give null here, and the length test comes before data[2] to
        // data[4] are read. Commands that are not in the table are left out, so the list shows
        // relative order and not everything that was sent.
        const auto* data = message.isSysEx() ? message.getSysExData() : nullptr;
        if (data == nullptr || message.getSysExDataSize() < 5 || data[2] != 0x6E || data[3] != 0x64)
            continue;
        for (const auto& [name, command] : kinds)
            if (data[4] == command)
                order.push_back (name);
    }
    return order;
}

// Returns a copy made under the data lock, so a dialog can edit it at leisure without holding the
// lock or touching the list. An index outside the list throws from at().
DevicePatch copyOfPatch (int index)
{
    auto* sw = SW::getInstance();
    std::lock_guard<std::recursive_mutex> guard (sw->getDataLock());
    return sw->getPatchList().at ((size_t) index);
}

// Connects with the demonstration patches in the device's memory; an earlier suite's ALL
// Initialize or model change may have replaced them.
bool connectWithDemoPatches()
{
    // Slot 0 alone decides whether the memory is loaded again; a change to another slot goes
    // unnoticed here. Only the start of the slot is compared, as it may be longer than the
    // demonstration block.
    auto& memory = device().getPatches().memory;
    const auto demo = DemoPatchBlocks::make (1).front();
    const auto first = memory.getSlot (0);
    if (first.size() < demo.size() || ! std::equal (demo.begin(), demo.end(), first.begin()))
    {
        // Disconnecting first means the memory is never replaced under a live connection.
        strumwell::test::disconnectSharedWindow();
        const auto layout = memory.getLayout();
        memory.load (layout, DemoPatchBlocks::make (layout.count));
    }
    return strumwell::test::connectSharedWindow();
}

// Takes the lock for the size alone, so the number is a snapshot; after a disconnect it is 0.
int patchCount()
{
    auto* sw = SW::getInstance();
    std::lock_guard<std::recursive_mutex> guard (sw->getDataLock());
    return (int) sw->getPatchList().size();
}
} // namespace

// OK must write the new name into the patch passed by pointer, Cancel must leave it alone, and
// neither may reach the program's own list.
TEST (DialogsWindowed, PatchPropertiesOnADevicePatch)
{
    ASSERT_TRUE (connectWithDemoPatches());
    const int slots = SW::getInstance()->getPatchSupport().level;
    EXPECT_EQ (slots, 9);
    ASSERT_GT (patchCount(), 0);
    auto patch = copyOfPatch (0);
    const auto oldName = patch.name;
    EXPECT_EQ (oldName, "Clean     ") << "the device pads names";
    // The device's own effects, as the connect's effect synchronisation listed them.
    {
        auto& list = SW::getInstance()->getDeviceEffects();
        ASSERT_NE (list.findById (0x05000010), nullptr) << "DELAY";
        ASSERT_NE (list.findById (0x04000020), nullptr) << "CHORUS";
    }

    // Filled inside the callback, while the dialog is certain to exist, and checked after it has
    // closed.
    juce::String effects;
    const int result = runModally<PatchPropertiesComponent> (
        new PatchPropertiesComponent (&patch), "Patch Properties", 352, 347, "dialog-patch-properties",
        [&] (PatchPropertiesComponent& dialog) {
            effects = dialog.getEffectListEditor().getText();
            // With false no change notification is sent, so OK has to read the name from the
            // editor itself. triggerClick only posts the click, which is handled after this
            // callback has returned.
            dialog.getNameEditor().setText ("Renamed", false);
            dialog.getOkButton().triggerClick();
        });
    EXPECT_EQ (result, 1);
    EXPECT_EQ (patch.name, "Renamed");
    // The text ends with a line break, which would count as an empty tenth line if it were not
    // trimmed.
    EXPECT_EQ (juce::StringArray::fromLines (effects.trimEnd()).size(), slots) << effects;
    EXPECT_EQ (effects, "Delay\nChorus\n(Chorus)\n(4)\n(5)\n(6)\n(7)\n(8)\n(9)\n");
    EXPECT_EQ (copyOfPatch (0).name, oldName) << "the dialog edits only the copy it was given";

    // A fresh copy, because the first one already carries the new name.
    auto again = copyOfPatch (0);
    EXPECT_EQ (runModally<PatchPropertiesComponent> (new PatchPropertiesComponent (&again), "Patch Properties", 352, 347,
                                                      "dialog-patch-properties-cancel",
                                                      [] (PatchPropertiesComponent& dialog) {
                                                          dialog.getNameEditor().setText ("Other", false);
                                                          dialog.getCancelButton().triggerClick();
                                                      }),
               0);
    EXPECT_EQ (again.name, oldName);
}

// Both dialogs work on value trees. A ValueTree is a reference to shared data, so an edit made by
// the dialog shows up in the tree the test still holds.
TEST (DialogsWindowed, GroupAndIRDialogs)
{
    // The undo manager is shared with the rest of the program. Emptying it here and at the end
    // keeps this test's edits apart from those of others.
    getUndoManager().clearUndoHistory();
    juce::ValueTree group ("Group");
    group.setProperty ("name", "Live set", nullptr);
    group.setProperty ("device", "6E001000", nullptr);
    group.appendChild (juce::ValueTree ("Patch"), nullptr);
    group.appendChild (juce::ValueTree ("Patch"), nullptr);
    EXPECT_EQ (runModally<PatchGroupPropertiesComponent> (new PatchGroupPropertiesComponent (group), "Patch Group Properties",
                                                           352, 176, "dialog-patch-group-properties",
                                                           [] (PatchGroupPropertiesComponent& dialog) {
                                                               dialog.getNameEditor().setText ("Gig", false);
                                                               dialog.getOkButton().triggerClick();
                                                           }),
               1);
    EXPECT_EQ (group["name"].toString(), "Gig");

    juce::ValueTree entry ("IR");
    entry.setProperty ("name", "Studio Cab", nullptr);
    EXPECT_EQ (runModally<IRPropertiesComponent> (new IRPropertiesComponent (entry), "Rename IR", 352, 128, "dialog-rename-ir",
                                                   [] (IRPropertiesComponent& dialog) { dialog.getCancelButton().triggerClick(); }),
               0);
    EXPECT_EQ (entry["name"].toString(), "Studio Cab");
    getUndoManager().clearUndoHistory();
}

// Reads the expected row count and picture size from the effect list, then compares them with what
// the dialog shows, first for a listed effect and then for an id that gives no rows.
TEST (DialogsWindowed, EffectPropertiesOfADeviceEffect)
{
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
    // DELAY as the device lists it, with what its fixture module says of it.
    const uint32_t delayId = 0x05000010;
    size_t params = 0;
    juce::Rectangle<int> iconSize;
    {
        // The lock covers this block only. The number and the size are copied out, so the dialog
        // later runs without this thread holding the lock, and the pointer to the effect is not
        // used after it.
        auto* sw = SW::getInstance();
        std::lock_guard<std::recursive_mutex> guard (sw->getDataLock());
        auto* delay = sw->getDeviceEffects().findById (delayId);
        ASSERT_NE (delay, nullptr);
        ASSERT_EQ (delay->loadState.load(), VdlEffect::loaded);
        params = delay->params.size();
        if (auto image = delay->icon.getImage(); image != nullptr)
            iconSize = image->getBounds();
    }
    EXPECT_EQ (params, 3u) << "Time, F.B, Mix";
    // An empty size would make w and h zero, and the check of the picture's bounds would then say
    // nothing about scaling.
    ASSERT_FALSE (iconSize.isEmpty()) << "the module's picture";

    int rows = -1;
    juce::Rectangle<int> picture;
    juce::String description;
    EXPECT_EQ (runModally<EffectPropertiesComponent> (new EffectPropertiesComponent (delayId), "Effect Properties", 535, 337,
                                                       "dialog-effect-properties",
                                                       [&] (EffectPropertiesComponent& dialog) {
                                                           rows = dialog.getNumRows();
                                                           picture = dialog.getPicture().getBounds();
                                                           dialog.getOkButton().triggerClick();
                                                       }),
               1);
    EXPECT_EQ (rows, (int) params);
    // An icon of 100 by 60 gives w = 50 and h = 30, so the picture is expected at x = 74, y = 40
    // and ends at 74 + 50 = 124. Odd sizes round down.
    const int w = iconSize.getWidth() / 2, h = iconSize.getHeight() / 2;
    EXPECT_EQ (picture, juce::Rectangle<int> (124 - w, 40, w, h)) << "at half size, its right edge at 124";

    // For this id the dialog must still open at its usual size, with an empty table, and close
    // normally on OK.
    EXPECT_EQ (runModally<EffectPropertiesComponent> (new EffectPropertiesComponent (0x05000077), "Effect Properties", 535, 337,
                                                       "dialog-effect-properties-gone",
                                                       [] (EffectPropertiesComponent& dialog) {
                                                           EXPECT_EQ (dialog.getNumRows(), 0);
                                                           dialog.getOkButton().triggerClick();
                                                       }),
               1);
}

// First steps through the targets and cancels, which must leave the device's log empty, then saves
// into slot 2 and follows the request, the device's memory and the reload that comes after.
TEST (DialogsWindowed, SavePatchStepsWrapsAndSavesIntoTheTarget)
{
    ASSERT_TRUE (connectWithDemoPatches());
    const int count = patchCount();
    // Slot 2 is the target further down, so at least three patches are needed.
    ASSERT_GT (count, 2);
    auto& memory = device().getPatches().memory;

    // Stepping wraps both ways; Cancel sends nothing.
    device().clearReceived();
    EXPECT_EQ (runModally<SavePatchDialogComponent> (new SavePatchDialogComponent (0), "Save Changes", 352, 124,
                                                      "dialog-save-patch",
                                                      [&] (SavePatchDialogComponent& dialog) {
                                                          // The click arrives as a message, so the loop has to
                                                          // run before the target can change. The wait ends
                                                          // after a second at most, and the check after it
                                                          // reports a step that did not happen.
                                                          dialog.getPrevButton().triggerClick();
                                                          runMessageLoopUntil ([&] { return dialog.getTargetIndex() == count - 1; }, 1000);
                                                          EXPECT_EQ (dialog.getTargetIndex(), count - 1) << "Prev at the first";
                                                          dialog.getNextButton().triggerClick();
                                                          runMessageLoopUntil ([&] { return dialog.getTargetIndex() == 0; }, 1000);
                                                          EXPECT_EQ (dialog.getTargetIndex(), 0) << "Next at the last";
                                                          dialog.getCancelButton().triggerClick();
                                                      }),
               0);
    // The condition is never true, so this always runs the full 300 ms and gives a late request
    // time to show up in the log.
    runMessageLoopUntil ([] { return false; }, 300);
    EXPECT_EQ (device().receivedCount(), 0u) << "Begin and End(-1) send nothing";

    // OK into the third patch: one Save for its location, then the reload.
    const int target = 2;
    // Kept from before the save, as the value that slot 2 must hold afterwards. If the slot
    // already held it, the later comparison would pass without any save.
    const auto editBuffer = memory.getEditBuffer();
    ASSERT_NE (memory.getSlot ((unsigned) target), editBuffer) << "the test needs a target that differs";
    device().clearReceived();
    juce::String shownTarget;
    EXPECT_EQ (runModally<SavePatchDialogComponent> (new SavePatchDialogComponent (0), "Save Changes", 352, 124,
                                                      "dialog-save-patch-target",
                                                      [&] (SavePatchDialogComponent& dialog) {
                                                          // Calls the handler directly instead of posting
                                                          // clicks, so both steps are done when the loop ends:
                                                          // 0, 1, 2.
                                                          for (int i = 0; i < target; ++i)
                                                              dialog.buttonClicked (&dialog.getNextButton());
                                                          shownTarget = SavePatchDialogComponent::nameText (dialog.getTargetIndex());
                                                          dialog.repaint();
                                                          savePicture (*dialog.getTopLevelComponent(), "dialog-save-patch-stepped");
                                                          dialog.getOkButton().triggerClick();
                                                      }),
               1);
    const auto saves = requestsWith (patchSaveKey());
    ASSERT_EQ (saves.size(), 1u);
    const auto where = memory.locationOf ((unsigned) target);
    // Each number is sent as two 7-bit bytes, low part first, because MIDI data bytes stop at
    // 0x7F. A value of 130 becomes 0x02, 0x01.
    const uint8_t expected[] = { (uint8_t) (where.bank & 0x7F), (uint8_t) (where.bank >> 7), (uint8_t) (where.row & 0x7F),
                                 (uint8_t) (where.row >> 7), (uint8_t) (where.column & 0x7F), (uint8_t) (where.column >> 7) };
    // Five leading bytes and six for the location; the comparison below reads up to index 10.
    ASSERT_GE (saves[0].size(), 11u);
    EXPECT_TRUE (std::equal (std::begin (expected), std::end (expected), saves[0].begin() + 5));
    EXPECT_EQ (memory.getSlot ((unsigned) target), editBuffer) << "the device holds the edited patch there";

    // Each search starts where the previous one stopped, so a dump or display request from before
    // the save does not count.
    const auto order = receivedKinds();
    const auto save = std::find (order.begin(), order.end(), "save");
    ASSERT_NE (save, order.end());
    const auto dump = std::find (save, order.end(), "dump");
    EXPECT_NE (dump, order.end()) << "the edit buffer is reloaded after the save";
    EXPECT_NE (std::find (dump, order.end(), "display"), order.end()) << "then the display";
    EXPECT_EQ (shownTarget, "Lead") << "shown without the padding of \"" << copyOfPatch (target).name << "\"";
}

// Covers two edge cases: saving a patch over itself with the Return key, and a dialog whose patch
// list has become empty.
TEST (DialogsWindowed, SavePatchIntoItsOwnSlotAndWithAnEmptyList)
{
    ASSERT_TRUE (connectWithDemoPatches());
    auto& memory = device().getPatches().memory;
    const int source = SW::getInstance()->getEditingPatchIndex();
    ASSERT_GE (source, 0);
    device().clearReceived();
    EXPECT_EQ (runModally<SavePatchDialogComponent> (new SavePatchDialogComponent (source), "Save Changes", 352, 124,
                                                      "dialog-save-patch-own",
                                                      [] (SavePatchDialogComponent& dialog) {
                                                          // Return must do what OK does: be reported as
                                                          // handled and end the dialog with 1.
                                                          EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
                                                      }),
               1);
    const auto saves = requestsWith (patchSaveKey());
    ASSERT_EQ (saves.size(), 1u);
    const auto where = memory.locationOf ((unsigned) source);
    // Compares the low seven bits of bank, row and column, which sit at every second byte from
    // index 5.
    EXPECT_EQ (saves[0][5], (uint8_t) (where.bank & 0x7F));
    EXPECT_EQ (saves[0][7], (uint8_t) (where.row & 0x7F));
    EXPECT_EQ (saves[0][9], (uint8_t) (where.column & 0x7F));

    // A disconnect empties the list while the dialog is open.
    ASSERT_TRUE (strumwell::test::disconnectSharedWindow());
    ASSERT_EQ (patchCount(), 0);
    // Cleared after the disconnect, so that anything sent while disconnecting is not taken for the
    // dialog's work.
    device().clearReceived();
    // Built without a modal window, so the handlers are called directly. It starts at index 3,
    // which the empty list does not have; a step either way must bring it to 0 rather than wrap
    // around a count of zero.
    auto* dialog = new SavePatchDialogComponent (3);
    dialog->setSize (352, 124);
    dialog->buttonClicked (&dialog->getPrevButton());
    EXPECT_EQ (dialog->getTargetIndex(), 0);
    dialog->buttonClicked (&dialog->getNextButton());
    EXPECT_EQ (dialog->getTargetIndex(), 0);
    EXPECT_EQ (SavePatchDialogComponent::numberText (0), "");
    // Painting into an image runs the drawing code with no patch to show. Nothing checks the
    // picture; the point is that painting gets through.
    juce::Image picture (juce::Image::ARGB, 352, 124, true);
    juce::Graphics g (picture);
    dialog->paintEntireComponent (g, false);
    dialog->buttonClicked (&dialog->getOkButton());
    // No window has taken this component over, so the test deletes it itself.
    delete dialog;
    EXPECT_TRUE (requestsWith (patchSaveKey()).empty());
    // Later tests share this window, so it is left connected.
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
}

// Holds each step button down with simulated mouse events and checks when the repeated clicks come
// and where the target ends up.
TEST (DialogsWindowed, SavePatchStepsWhileAStepButtonIsHeld)
{
    ASSERT_TRUE (connectWithDemoPatches());
    const int count = patchCount();
    // With exactly three patches, three steps would lead back to the start and look like no step
    // at all.
    ASSERT_GT (count, 3);

    struct ClickTimes : juce::Button::Listener
    {
        std::vector<juce::uint32> at;
        void buttonClicked (juce::Button*) override { at.push_back (juce::Time::getMillisecondCounter()); }
    };
    // The mouse as the window's peer reports it: pressed on the button, held, released. Run as a
    // message of its own: inside a timer's callback the framework's timers fire early.
    struct Held
    {
        juce::uint32 pressed = 0;
        int from = -1; // the target when the press began
    };
    const auto hold = [] (SavePatchDialogComponent& dialog, juce::Button& button, ClickTimes& clicks) {
        Held held;
        auto* peer = dialog.getPeer();
        if (peer == nullptr)
            return held;
        // The peer expects positions relative to its own component, so the button's centre is
        // converted first.
        const auto at = peer->getComponent().getLocalPoint (&button, button.getLocalBounds().getCentre().toFloat());
        const auto mouse = [&] (juce::ModifierKeys mods) {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                    juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
        };
        // The pointer itself goes there too: the held button asks where it is. The window is raised
        // first, so that the X server's crossing events (no button held) come before the press.
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (
            button.localPointToGlobal (button.getLocalBounds().getCentre()).toFloat());
        dialog.getTopLevelComponent()->toFront (true);
        runMessageLoopUntil ([] { return false; }, 300);
        button.addListener (&clicks);
        // A late crossing event of the real pointer can still release the button: press again.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            clicks.at.clear();
            // Read again on each attempt, since one that was cut short may already have moved the
            // target.
            held.from = dialog.getTargetIndex();
            // A move without a button puts the pointer over the step button before the press.
            mouse ({});
            // Taken just before the press, so the measured delay can only come out longer than the
            // real one, never shorter.
            held.pressed = juce::Time::getMillisecondCounter();
            mouse (juce::ModifierKeys::leftButtonModifier);
            // Ends at the second repeat, or early when the button is no longer down, which makes
            // this attempt invalid.
            runMessageLoopUntil ([&] { return clicks.at.size() >= 2 || button.getState() != juce::Button::buttonDown; }, 3000);
            const bool stillDown = button.getState() == juce::Button::buttonDown;
            mouse ({}); // the release is a click of its own
            if (stillDown)
                break;
            runMessageLoopUntil ([] { return false; }, 300);
        }
        button.removeListener (&clicks);
        return held;
    };
    for (const bool next : { true, false })
    {
        SCOPED_TRACE (next ? "Next" : "Prev");
        ClickTimes clicks;
        Held held;
        int target = -1;
        const auto picture = next ? "dialog-save-patch-held" : "dialog-save-patch-held-prev";
        const auto drive = [&] (SavePatchDialogComponent& dialog) {
            // Returns to the timer at once and lets the hold run later. The locals captured by
            // reference stay alive because runModally does not return before the dialog closes;
            // the dialog itself may be gone by then, hence the safe pointer.
            juce::MessageManager::callAsync ([&, safe = juce::Component::SafePointer<SavePatchDialogComponent> (&dialog)] {
                if (safe == nullptr)
                    return;
                held = hold (*safe, next ? safe->getNextButton() : safe->getPrevButton(), clicks);
                target = safe->getTargetIndex();
                safe->getCancelButton().triggerClick();
            });
        };
        EXPECT_EQ (runModally<SavePatchDialogComponent> (new SavePatchDialogComponent (0), "Save Changes", 352, 124, picture, drive), 0);
        // Two repeats and the release. This must hold before the entries are read by index.
        ASSERT_EQ (clicks.at.size(), 3u);
        // Unsigned subtraction stays right even if the millisecond counter wraps between the two
        // readings.
        const auto first = clicks.at[0] - held.pressed, every = clicks.at[1] - clicks.at[0];
        EXPECT_GE (first, 450u) << "the first repeat after half a second";
        EXPECT_GE (every, 150u) << "then about every 250 ms";
        EXPECT_LT (every, 600u);
        // With 4 patches and a start at 0, Next ends at 3 and Prev at (0 + 1) % 4 = 1, which is
        // three steps back. Adding count - 3 keeps the sum from going negative.
        EXPECT_EQ (target, (held.from + (next ? 3 : count - 3)) % count);
    }
}
