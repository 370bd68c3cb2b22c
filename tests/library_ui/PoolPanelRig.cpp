/*
 * Builds a pool panel that tests can drive without a person or hardware: a simulated device with
 * patches loaded, a model list with one effect made unavailable, a temporary copy of the fixture
 * library, and dialogs replaced by counters and a callback. The constructor prepares all of this
 * before it creates the panel, which reads the library and the device state. The helpers then
 * find, open and select tree items and read patch names back from device memory.
 */
#include "PoolPanelRig.h"

#include "controller/core/SW.h"
#include "online/ServerConnection.h"
#include "online/ServerModel.h"
#include "protocol/patch/PatchBlock.h"
#include "protocol/support/ApplicationProperties.h"

namespace strumwell::test
{
// Sets what the device is said to support, which the panel's compatibility marks depend on. The
// controller shares this data with other threads, hence the lock for the whole change.
void allowStandardPatches (SW& sw)
{
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    auto& support = sw.getDeviceData().patchSupport;
    support.generationBits = 0x3;
    support.featureMask = 0x5;
    support.versions.fill (0xff);
    support.level = 11;
}

PoolPanelRig::PoolPanelRig() : PoolPanelRig (PatchMemoryRig::Layout {})
{
}

PoolPanelRig::PoolPanelRig (PatchMemoryRig::Layout layout)
    : device (layout), documents (juce::File::createTempFile ("pool-panel"))
{
    configureApplicationProperties ("Strumwell"); // the painters read the language setting
    device.loadPatches();
    allowStandardPatches (device.sw());
    // The device's model lists an effect the device does not hold: the fixture's "Fuzz Wall" uses it.
    auto& server = device.controllerRig().connection();
    const juce::String list = "{\"models\":[{\"modelId\":\"6e001000\",\"modelName\":\"Pool\",\"editor\":true,"
                              "\"patch\":true,\"effects\":[{\"fileName\":\"FUZZ.VD2\",\"version\":\"1.0\","
                              "\"type\":\"1000099\"}]}]}";
    // The lookup uses the number behind the list's modelId text, 6e001000. The effect's id and
    // availability are then set by hand, so that it matches the id the tests use and counts as
    // absent from the device.
    if (server.processServerInfo (list, false))
        if (auto* model = server.FindModelById (0x6E001000))
            for (auto* effect : model->effects.snapshot())
            {
                effect->id = missingEffectId;
                effect->availability = 2;
            }
    device.controllerRig().run (0x6); // identity: the controller learns the device's model
    documents.createDirectory();
    // Tests rename, move and spoil files, so they work on a copy. It has to be complete before the
    // panel is built below, as the panel loads the pool while it is constructed.
    juce::File (STRUMWELL_FIXTURE_DIR).getChildFile ("library/pool").copyDirectoryTo (documents);

    PatchPoolComponent::Dialogs dialogs;
    // Takes ownership of the content, as a real dialog would, and deletes it on return. With no
    // callback set the answer is 0, the same as Cancel.
    dialogs.run = [this] (juce::Component* content, const juce::String&, int width, int height) {
        std::unique_ptr<juce::Component> owned (content);
        owned->setSize (width, height);
        return dialogAnswer ? dialogAnswer (owned.get()) : 0;
    };
    dialogs.showMessage = [this] (const juce::String& text) { messages.add (text); };
    dialogs.showWait = [this] (const juce::String&) { ++waitShown; };
    dialogs.closeWait = [this] { ++waitClosed; };
    panel = std::make_unique<PatchPoolComponent> (device.sw(), documents, documents.getChildFile ("legacy"), undo,
                                                  dialogs);
    panel->setSize (300, 600);
}

PoolPanelRig::~PoolPanelRig()
{
    // The panel goes first: it uses the undo manager, the folder and callbacks that point into
    // this rig.
    panel.reset();
    documents.deleteRecursively();
    closeApplicationProperties();
}

// Returns the first top-level match, or null. Opening a group is part of the lookup, because the
// two-name form below searches the group's sub-items.
PatchPoolItem* PoolPanelRig::item (const juce::String& name)
{
    auto* root = panel->getRootItem();
    for (int i = 0; i < root->getNumSubItems(); ++i)
        if (auto* found = dynamic_cast<PatchPoolItem*> (root->getSubItem (i)); found->getNode()["name"] == name)
        {
            if (found->mightContainSubItems())
                found->setOpen (true);
            return found;
        }
    return nullptr;
}

PatchPoolItem* PoolPanelRig::item (const juce::String& group, const juce::String& name)
{
    auto* parent = item (group);
    // A group that was not found ends the search at once and gives null, like a patch that was not
    // found.
    for (int i = 0; parent != nullptr && i < parent->getNumSubItems(); ++i)
        if (auto* found = dynamic_cast<PatchPoolItem*> (parent->getSubItem (i)); found->getNode()["name"] == name)
            return found;
    return nullptr;
}

void PoolPanelRig::selectOnly (std::initializer_list<PatchPoolItem*> items)
{
    // Clearing comes first because each setSelected() call passes false for deselecting the others
    // and so adds to the selection. Null items are not allowed.
    panel->tree.clearSelectedItems();
    for (auto* selected : items)
        selected->setSelected (true, false);
}

std::string PoolPanelRig::deviceName (unsigned slot)
{
    // Reads the simulated device's own memory, so a test sees what was really written and not what
    // the controller believes.
    const auto bytes = device.memory().getSlot (slot);
    DevicePatch patch;
    parsePatch (juce::MemoryBlock (bytes.data(), bytes.size()), patch);
    return patch.name;
}
} // namespace strumwell::test
