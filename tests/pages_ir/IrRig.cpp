/*
 * Builds the two rigs: a pool panel over a temporary folder, and a connected device with an IR
 * list and such a pool beside it. Callbacks take the place of dialogs, clock and messages, so a
 * test sets a field such as renameTo before an action and reads what was recorded after it. They
 * capture the rig's address, so a rig must not move while its panel or list lives.
 */
#include "IrRig.h"

#include "ui/dialogs/IRPropertiesComponent.h"
#include "controller/core/SW.h"
#include "library/store/PoolStore.h"
#include "protocol/support/ApplicationProperties.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
juce::File irFixture (const juce::String& path)
{
    return juce::File (STRUMWELL_FIXTURE_DIR).getChildFile ("library/ir").getChildFile (path);
}

IrPoolRig::IrPoolRig (SW& sw, bool withFixturePool) : documents (juce::File::createTempFile ("ir-pool"))
{
    configureApplicationProperties ("Strumwell");
    documents.createDirectory();
    // The fixture files must be there before the panel is built, because its constructor loads the
    // index.
    if (withFixturePool)
        irFixture ("pool/ImpulseResponses").copyDirectoryTo (pool());
    // millis is read at each call, so a test can move it on. Months count from 0 here: 4 is May.
    PoolClock clock { [this] { return millis; }, [] { return juce::Time (2024, 4, 17, 14, 5, 9, 0, true); } };
    auto run = [this] (juce::Component* content, const juce::String&, int width, int height) {
        // Deletes the content on every return, after the result has been read from it.
        std::unique_ptr<juce::Component> owned (content);
        owned->setSize (width, height);
        auto* dialog = dynamic_cast<IRPropertiesComponent*> (content);
        if (dialog == nullptr || renameTo.isEmpty())
            return 0;
        dialog->getNameEditor().setText (renameTo);
        dialog->buttonClicked (&dialog->getOkButton());
        return dialog->getChosenResult();
    };
    panel = std::make_unique<IRPoolComponent> (sw, documents, undo, run, clock, [this] (const juce::String& text) {
        told.add (text);
        if (! problemsExpected)
            ADD_FAILURE() << text;
    });
    panel->setBounds (0, 0, 300, 600);
}

// The panel goes first, while its folder and the properties still exist; as a member it would be
// destroyed only after this body.
IrPoolRig::~IrPoolRig()
{
    panel.reset();
    documents.deleteRecursively();
    closeApplicationProperties();
}

// Gives the first match or null, and opens it as a side effect.
IRPoolItem* IrPoolRig::item (const juce::String& name)
{
    auto* root = panel->getRootItem();
    for (int i = 0; i < root->getNumSubItems(); ++i)
        if (auto* found = dynamic_cast<IRPoolItem*> (root->getSubItem (i)); found != nullptr && found->getUniqueName() == name)
        {
            found->setOpen (true);
            return found;
        }
    return nullptr;
}

IRPoolItem* IrPoolRig::item (const juce::String& group, const juce::String& name)
{
    auto* parent = item (group);
    if (parent == nullptr)
        return nullptr;
    for (int i = 0; i < parent->getNumSubItems(); ++i)
        if (auto* found = dynamic_cast<IRPoolItem*> (parent->getSubItem (i)); found != nullptr && found->getUniqueName() == name)
            return found;
    return nullptr;
}

void IrPoolRig::selectOnly (std::initializer_list<IRPoolItem*> items)
{
    panel->getTree().clearSelectedItems();
    for (auto* selected : items)
        selected->setSelected (true, false);
}

// A spare undo manager keeps this load out of the panel's undo history. The returned tree is
// reference-counted and survives the store.
juce::ValueTree IrPoolRig::reread() const
{
    juce::UndoManager spare;
    PoolStore store (PoolTraits::irPool(), pool(), documents.getChildFile ("Temp"), spare);
    store.load();
    return store.getRoot();
}

IrDeviceRig::IrDeviceRig() : f (DeviceProfile::embeddedWithIr())
{
    f.profile.addIrEffects (f.device());
    f.startServer();
    if (! f.startAndWaitFor (DeviceState::Connected))
        ADD_FAILURE() << "the device did not connect";
    poolRig = std::make_unique<IrPoolRig> (f.sw());
    IRListComponent::Dialogs dialogs;
    dialogs.showWait = [this] (const juce::String&) { ++waits; };
    dialogs.closeAll = [this] { ++closes; };
    dialogs.showError = [this] (const juce::String& message) { errors.add (message); };
    list = std::make_unique<IRListComponent> (f.sw(), dialogs);
    list->pool = poolRig->panel.get();
    list->onImportFinished = [this] (bool) { ++finished; };
    list->setBounds (0, 0, 900, 35 + 56 * 100); // every row on screen
    list->refresh();
}

// The list holds a plain pointer to the panel, so it goes first.
IrDeviceRig::~IrDeviceRig()
{
    list.reset();
    poolRig.reset();
}

bool IrDeviceRig::waitForImport()
{
    return runMessageLoopUntil ([this] { return ! list->isImporting(); }, 20000);
}

// Reads the device itself, so it shows what has arrived there rather than what the list displays.
std::string IrDeviceRig::slotName (unsigned slot)
{
    const auto slots = f.device().getIrSlots().getSlots();
    return slot < slots.size() ? slots[slot].name : std::string ("<none>");
}

// 35 pixels of header, then rows of 56: the lower half of row 2 gives y = 35 + 112 + 40 = 187.
juce::Point<int> IrDeviceRig::at (int row, bool lowerHalf) const
{
    return { 100, 35 + row * 56 + (lowerHalf ? 40 : 10) };
}
} // namespace strumwell::test
