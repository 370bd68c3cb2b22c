/*
 * Works the editor page as a user would and checks the outcome on the simulated device: select a
 * patch, turn a knob, save, then compare the stored slot with the turned value. Each stage pairs
 * an optional action, which returns an error text or an empty string for success, with a condition
 * to be met. The stages hand results on through members such as row, tile, unit, paramIndex,
 * valueAfter and target, so they only work in the listed order.
 */
#include "app/tour/EditorTourStep.h"

#include "ui/dialogs/SavePatchDialogComponent.h"
#include "app/shell/MainWindow.h"
#include "app/tour/ComponentFinder.h"
#include "controller/core/SW.h"
#include "pages/editor/tiles/EffectPedalComponent.h"
#include "pages/patch/PatchListComponent.h"
#include "protocol/patch/DevicePatch.h"
#include "protocol/patch/PatchBlock.h"
#include "sim/SimulatedDevice.h"
#include "sim/patches/DevicePatches.h"

#include <iostream>

namespace
{
// "Patch Save" as the device receives it.
bool isPatchSave (const juce::MidiMessage& message)
{
    // Bytes 3 and 4 are read below, so five are needed. JUCE leaves the F0 and F7 framing out of
    // this data, so index 0 is the first byte after F0.
    if (! message.isSysEx() || message.getSysExDataSize() < 5)
        return false;
    const auto* body = message.getSysExData();
    return body[3] == 0x64 && body[4] == 0x0D;
}
} // namespace

std::vector<TourStage> EditorTourStep::makeStages()
{
    return {
        { "the page's patch list (\"patchList\") lists the device's patches",
          [this] {
              auto* list = patchList();
              if (list == nullptr)
                  return juce::String ("the page has no patch list of that ID");
              return list->isOnEditorPage() ? juce::String() : juce::String ("the list is not the editor page's");
          },
          [this] { return patchList() != nullptr && patchList()->getNumRows() > 1; } },
        { "a patch selected in the list", [this] { return selectPatch(); },
          [this] {
              // Leaving a patch the device reports as edited asks first: the tour keeps nothing of it.
              if (auto* question = ComponentFinder::findInModal<SavePatchDialogComponent>())
                  question->getCancelButton().triggerClick();
              // The stage is met when the controller reports the new patch as the editing one; a
              // highlighted row in the list is not enough.
              return SW::getInstance()->getEditingPatchIndex() == row;
          },
          20000 },
        { "the tiles (\"tileHolder\") show the patch", {}, [this] { return tilesShowThePatch(); }, 20000 },
        { "a knob turned changes the editing patch", [this] { return turnKnob(); },
          [this] {
              // Read from the editing patch and not from the knob, so the change must have reached
              // the patch. A result of -1 means unreadable and does not count as a change. The
              // slot check later compares with this value.
              valueAfter = editingValue (unit, paramIndex);
              return valueAfter >= 0 && valueAfter != valueBefore;
          },
          5000 },
        { "SAVE (\"saveButton\") opens \"Save Changes\"", [this] { return clickSave(); },
          [this] {
              dialog = ComponentFinder::findInModal<SavePatchDialogComponent>();
              if (dialog == nullptr)
                  return false;
              // The target slot is noted while the dialog is open, because the last stage needs it
              // after the dialog has closed.
              target = dialog->getTargetIndex();
              return true;
          },
          5000 },
        { "OK in \"Save Changes\" sends \"Patch Save\"",
          [this] {
              if (dialog == nullptr)
                  return juce::String ("the dialog went");
              dialog->getOkButton().triggerClick();
              return juce::String();
          },
          [this] { return ComponentFinder::findInModal<SavePatchDialogComponent>() == nullptr && patchSaveReceived(); },
          10000 },
        { "the saved slot holds the turned value", {}, [this] { return slotHoldsTheValue(); }, 20000 },
    };
}

juce::Component& EditorTourStep::page()
{
    return window.getContent().getEditorPage();
}

PatchListComponent* EditorTourStep::patchList()
{
    // The result is null both when the ID is missing and when the component has another type, so
    // callers need a single test.
    return dynamic_cast<PatchListComponent*> (ComponentFinder::findById (page(), "patchList"));
}

juce::String EditorTourStep::selectPatch()
{
    auto* list = patchList();
    if (list == nullptr)
        return "the page has no patch list";
    const int editing = SW::getInstance()->getEditingPatchIndex();
    // The row must differ from the patch being edited, or the stage would be met without any
    // switch. Row 2 is the usual choice, and row 3 when 2 is being edited, so the list needs three
    // or four rows.
    row = editing == 2 ? 3 : 2;
    if (row >= list->getNumRows())
        return "the list has too few patches";
    std::cout << "tour: editor: selecting row " << row << " (editing " << editing << ")" << std::endl;
    list->scrollToEnsureRowIsOnscreen (row);
    // Posted: leaving an edited patch asks modally, and that loop must not run inside the tour's tick.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PatchListComponent> (list), r = row] {
        // The list may be deleted before the posted call runs; the SafePointer is then null and
        // nothing happens. The row is captured by value, so the call does not depend on this step.
        if (safe != nullptr)
            safe->selectRow (r);
    });
    return {};
}

// Looks for a tile that turnKnob can use and keeps it in tile: valid, showing, and with a visible
// knob among the first four parameters that is not a tempo and whose value can be read. False
// means that no tile qualifies yet.
bool EditorTourStep::tilesShowThePatch()
{
    auto* holder = ComponentFinder::findById (page(), "tileHolder");
    if (holder == nullptr)
        return false;
    juce::Array<EffectPedalComponent*> tiles;
    ComponentFinder::findAll (*holder, tiles);
    for (auto* t : tiles)
    {
        const auto& info = t->getInfo();
        if (! info.valid || ! t->isShowing())
            continue;
        for (size_t k = 0; k < info.params.size() && k < 4; ++k)
            if (! info.params[k].isTempo && t->getKnob ((int) k).isVisible()
                && editingValue (t->getUnitIndex(), info.params[k].paramIndex) >= 0)
            {
                tile = t;
                return true;
            }
    }
    return false;
}

juce::String EditorTourStep::turnKnob()
{
    // The page may have rebuilt its tiles since they were found.
    if (tile == nullptr && ! tilesShowThePatch())
        return "the tiles went";
    const auto& info = tile->getInfo();
    for (size_t k = 0; k < info.params.size() && k < 4; ++k)
    {
        if (info.params[k].isTempo || ! tile->getKnob ((int) k).isVisible())
            continue;
        unit = tile->getUnitIndex();
        paramIndex = info.params[k].paramIndex;
        // Taken before the knob moves, since the stage's condition compares the patch with it.
        valueBefore = editingValue (unit, paramIndex);
        auto& knob = tile->getKnob ((int) k);
        // A drag as the user makes it: start, a step, end.
        tile->sliderDragStarted (&knob);
        // The knob goes to the other side of the middle so that the value changes: 0.3 becomes
        // 0.8, and 0.5 becomes 0.2. The synchronous notification runs the listeners before
        // setValue returns, and so between the drag's start and end.
        knob.setValue (knob.getValue() < 0.5 ? 0.8 : 0.2, juce::sendNotificationSync);
        tile->sliderDragEnded (&knob);
        std::cout << "tour: editor: turned knob " << k + 1 << " of " << info.name << std::endl;
        return {};
    }
    return "the tile has no knob to turn";
}

juce::String EditorTourStep::clickSave()
{
    auto* save = dynamic_cast<juce::Button*> (ComponentFinder::findById (page(), "saveButton"));
    if (save == nullptr)
        return "the page has no SAVE button";
    if (! save->isEnabled())
        return "SAVE is disabled with the patch edited";
    // Emptied just before the click, so that a save message from earlier cannot satisfy
    // patchSaveReceived.
    device.clearReceived();
    // Asynchronous, as a click: the dialog's modal loop runs outside the tour's own callback.
    save->triggerClick();
    return {};
}

bool EditorTourStep::patchSaveReceived() const
{
    for (const auto& message : device.getReceived())
        if (isPatchSave (message))
            return true;
    return false;
}

bool EditorTourStep::slotHoldsTheValue() const
{
    // The slot comes from the simulated device's memory and is parsed afresh, so the program's own
    // copy of the patch cannot make this check pass.
    const auto bytes = device.getPatches().memory.getSlot ((unsigned) target);
    DevicePatch saved;
    if (! parsePatch (juce::MemoryBlock (bytes.data(), bytes.size()), saved))
        return false;
    // The indexes were found in the editing patch, so they are checked against the saved one
    // before use; a missing unit or parameter gives false.
    return unit >= 0 && (size_t) unit < saved.unitParams.size() && paramIndex >= 0
           && (size_t) paramIndex < saved.unitParams[(size_t) unit].params.size()
           && saved.unitParams[(size_t) unit].params[(size_t) paramIndex] == valueAfter;
}

// Gives -1 when there is no editing patch or an index is out of range; callers take a negative
// result as no value.
int EditorTourStep::editingValue (int unitIndex, int param)
{
    auto* sw = SW::getInstance();
    // Held until the return, because the patch pointer and the vectors behind it are read under
    // this lock; the caller gets a plain copy of the number.
    std::lock_guard<std::recursive_mutex> guard (sw->getDataLock());
    const auto* patch = sw->getEditingPatch();
    if (patch == nullptr || unitIndex < 0 || (size_t) unitIndex >= patch->unitParams.size())
        return -1;
    const auto& params = patch->unitParams[(size_t) unitIndex].params;
    return param >= 0 && (size_t) param < params.size() ? params[(size_t) param] : -1;
}
