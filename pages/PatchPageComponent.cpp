/*
 * Joins the device's patch list and the patch pool around a movable bar and runs the transfers
 * between device and disk. The pool's change messages choose which of two button sets is visible,
 * while device state changes decide whether the buttons are enabled. Backup and drag-out both work
 * on copies of the device's patches and hand the file writing to the pool's code. Device
 * notifications are passed to the message thread through a weak pointer made in the constructor,
 * so it has to exist before the page registers as a listener.
 */
#include "pages/PatchPageComponent.h"

#include "ui/pictures/Pictures.h"
#include "ui/widgets/UndoManager.h"
#include "controller/core/SW.h"
#include "library/store/actions/DeviceStamp.h"
#include "protocol/support/AppUtils.h"

PatchPageComponent::PatchPageComponent()
    : PatchPageComponent (*SW::getInstance(), AppUtils::GetDocumentsFolder(), AppUtils::GetLegacyFolder(),
                          getUndoManager())
{
}

PatchPageComponent::PatchPageComponent (SW& controller, juce::File documents, juce::File legacy,
                                        juce::UndoManager& undoManager, PatchPoolComponent::Dialogs poolDialogs,
                                        PatchListComponent::Dialogs listDialogs)
    : sw (controller),
      undo (undoManager),
      patchList (controller, undoManager, false, std::move (listDialogs)),
      patchPool (controller, std::move (documents), std::move (legacy), undoManager, std::move (poolDialogs))
{
    addAndMakeVisible (patchList);
    addAndMakeVisible (patchPool);
    // The two halves are linked here: the list gets a pointer to the pool, and the pool asks the
    // list for its selected rows through a callback. Both are members of this page, so neither
    // link needs ownership.
    patchList.patchPool = &patchPool;
    patchPool.selectedDeviceRows = [this] (juce::Component*) { return patchList.getSelectedRowsAscending(); };

    // Negative sizes are fractions of the total and positive ones are pixels: the list takes 50 to
    // 90 percent, the bar 4 pixels and the pool 256 to 360.
    layout.setItemLayout (0, -0.5, -0.9, -0.75);
    layout.setItemLayout (1, 4, 4, 4);
    layout.setItemLayout (2, 256, 360, 256);
    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, true);
    addAndMakeVisible (*resizerBar);

    for (auto* button : { &backupAllButton, &restoreAllButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (56, 66, 79));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (230, 238, 240));
        button->addListener (this);
        // Added hidden; showRestoreSet below makes one of the two sets visible.
        addChildComponent (*button);
    }
    backupAllButton.setButtonText (TRANS ("Backup All"));
    restoreAllButton.setButtonText (TRANS ("Restore All"));
    // The restore set depends on the pool having the keyboard focus, which a click can take away.
    // Firing on the press avoids waiting for the release.
    restoreAllButton.setTriggeredOnMouseDown (true);
    const std::pair<SWImageComponent*, const char*> arrows[] { { &backupArrowLeft, "backupArrowLeft" },
                                                               { &backupArrowRight, "backupArrowRight" },
                                                               { &restoreArrowLeft, "restoreArrowLeft" },
                                                               { &restoreArrowRight, "restoreArrowRight" } };
    for (const auto& [arrow, role] : arrows)
    {
        arrow->setImage (Pictures::get (role));
        // The arrows are decoration, so mouse clicks pass through them to what lies behind.
        arrow->setInterceptsMouseClicks (false, false);
        addChildComponent (*arrow);
    }
    showRestoreSet (false);
    // Both start disabled because enableFor ignores the in-between states; if the device is in one
    // of those now, this setting stands until a later change.
    backupAllButton.setEnabled (false);
    restoreAllButton.setEnabled (false);

    patchPool.addChangeListener (this);
    self = this; // made here, on the message thread; the notifications copy it
    sw.addListener (this);
    enableFor (sw.getState());
}

PatchPageComponent::~PatchPageComponent()
{
    // Notifications stop first, while the members they reach still exist.
    sw.removeListener (this);
    patchPool.removeChangeListener (this);
    // The undo manager is held by reference and can outlive the page, so its history is emptied
    // before the list and the pool are destroyed.
    undo.clearUndoHistory();
}

SWImageComponent& PatchPageComponent::getArrow (int index)
{
    // The index is clamped, so 7 gives the right restore arrow and -1 the left backup arrow.
    SWImageComponent* all[] { &backupArrowLeft, &backupArrowRight, &restoreArrowLeft, &restoreArrowRight };
    return *all[juce::jlimit (0, 3, index)];
}

void PatchPageComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (26, 30, 36));
}

void PatchPageComponent::resized()
{
    juce::Component* items[] { &patchList, resizerBar.get(), &patchPool };
    // The lowest 40 pixels stay free for the buttons and arrows.
    layout.layOutComponents (items, 3, 0, 0, getWidth(), getHeight() - 40, false, true);
    // Buttons and arrows are placed from the bar's position. Dragging the bar makes JUCE call
    // resized on the parent, so they follow it.
    const int bx = resizerBar->getX();
    const int by = resizerBar->getBottom();
    // Both buttons share one place, as one of them is visible at a time; 57 is half of the width
    // 114, which centres them on the bar's left edge.
    backupAllButton.setBounds (bx - 57, by + 8, 114, 23);
    restoreAllButton.setBounds (bx - 57, by + 8, 114, 23);
    // The pictures are shown at half their pixel size, and all four arrows take the size of this
    // one.
    const int w = Pictures::get ("backupArrowLeft").getWidth() / 2;
    const int h = Pictures::get ("backupArrowLeft").getHeight() / 2;
    // An offset of 64 leaves 7 pixels between the button's edge, 57 from bx, and the arrow.
    backupArrowLeft.setBounds (bx - w - 64, by + 9, w, h);
    backupArrowRight.setBounds (bx + 64, by + 7, w, h);
    restoreArrowLeft.setBounds (bx - w - 64, by + 7, w, h);
    restoreArrowRight.setBounds (bx + 64, by + 9, w, h);
}

void PatchPageComponent::showRestoreSet (bool restore)
{
    restoreAllButton.setVisible (restore);
    restoreArrowLeft.setVisible (restore);
    restoreArrowRight.setVisible (restore);
    backupAllButton.setVisible (! restore);
    backupArrowLeft.setVisible (! restore);
    backupArrowRight.setVisible (! restore);
}

void PatchPageComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &patchPool)
        return;
    // Passing true also counts focus held by a child of the pool.
    const bool restore = patchPool.isBackupGroupSelected() && patchPool.hasKeyboardFocus (true);
    // The restore button's visibility serves as the record of which set is showing.
    if (restore != restoreAllButton.isVisible())
        showRestoreSet (restore);
}

void PatchPageComponent::buttonClicked (juce::Button* button)
{
    if (button == &backupAllButton)
        backUpAll();
    else if (button == &restoreAllButton)
        patchPool.restoreBackup();
}

void PatchPageComponent::backUpAll()
{
    auto& dialogs = patchPool.getDialogs();
    dialogs.showWait (TRANS ("Creating Backup"));
    // The pool writes files from the patches: copies taken under the lock.
    auto copies = DeviceSide::copyPatchList (sw);
    std::vector<DevicePatch*> patches;
    // The pool takes pointers, and these point into copies, which must stay alive and unresized
    // until addPatches returns.
    for (auto& patch : copies)
        patches.push_back (&patch);
    const int added = patchPool.addPatches (patches, -1, true, {});
    dialogs.closeWait();
    // A negative result is shown as 0: with -1 for 128 patches the text says 0 of 128.
    if (added < (int) patches.size())
        dialogs.showMessage (TRANS ("Only %1 of %2 patches could be saved in the backup.")
                                 .replace ("%1", juce::String (juce::jmax (0, added)))
                                 .replace ("%2", juce::String ((int) patches.size())));
}

void PatchPageComponent::enableFor (DeviceState state)
{
    const bool off = state == DeviceState::Disconnected || state == DeviceState::Unloading
                     || state == DeviceState::Initializing;
    if (state != DeviceState::Connected && ! off)
        return; // the other states leave the buttons as they are
    backupAllButton.setEnabled (! off);
    restoreAllButton.setEnabled (! off);
}

void PatchPageComponent::deviceStateChanged()
{
    // The state is taken at the time of the notification and carried by value, so queued messages
    // apply the changes in the order they were posted.
    const auto state = sw.getState();
    juce::MessageManager::callAsync ([safe = self, state] {
        if (safe != nullptr)
            safe->enableFor (state);
    });
}

bool PatchPageComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                                              juce::StringArray& files, bool& canMoveFiles)
{
    const auto temp = patchPool.getStore().getFolder().getChildFile ("Temp");
    if (! temp.isDirectory())
        temp.createDirectory();
    const auto selected = patchList.getSelectedRowsAscending();
    const auto list = DeviceSide::copyPatchList (sw);
    std::vector<DevicePatch> patches;
    // The selection and the copied list are read separately, so a row beyond the end of the list
    // is skipped.
    for (const int row : selected)
        if (row >= 0 && (size_t) row < list.size())
            patches.push_back (list[(size_t) row]);

    // A drag carries every selected patch or none: a file that could not be written is told.
    int failed = 0;
    // One patch travels as a single file, several as one folder. With no patch left, nothing is
    // added to the files and the result is still true.
    if (patches.size() == 1)
    {
        const auto file = PatchPoolComponent::writePatchFile (patches.front(), temp, false, {});
        if (file.existsAsFile())
            files.add (file.getFullPathName());
        else
            failed = 1;
    }
    else if (patches.size() > 1)
    {
        // The name is exact to the second; a second drag within the same second gets a sibling
        // name instead of mixing its files into the first folder.
        auto folder = temp.getChildFile ("New Patch Group " + juce::Time::getCurrentTime().formatted ("%Y%m%d %H-%M-%S"));
        if (folder.exists())
            folder = folder.getNonexistentSibling (false);
        folder.createDirectory();
        // The prefix is the position in the selection from 1, such as "1 - " and "2 - ", which
        // also keeps patches of the same name apart.
        for (size_t i = 0; i < patches.size(); ++i)
            if (! PatchPoolComponent::writePatchFile (patches[i], folder, false, juce::String ((int) i + 1) + " - ")
                      .existsAsFile())
                ++failed;
        if (failed == 0)
            files.add (folder.getFullPathName());
        else
            folder.deleteRecursively();
    }
    if (failed > 0)
    {
        files.clear();
        const auto text = TRANS ("%1 of %2 patches could not be written for the drag; nothing was dragged.")
                              .replace ("%1", juce::String (failed))
                              .replace ("%2", juce::String ((int) patches.size()));
        // Not from inside the drag's own call.
        juce::MessageManager::callAsync ([safe = self, text] {
            if (safe != nullptr)
                safe->patchPool.getDialogs().showMessage (text);
        });
        return false;
    }
    // The files are temporary copies made for this drag, so the receiver may move them instead of
    // copying.
    canMoveFiles = true;
    return true;
}
