/*
 * Gives the effect page tests a known starting point and the means to look at both sides of it.
 * SetUp identifies the model, loads its library and calls sync, which resets the shared library
 * records, writes the device's files and lets the controller read them. The helpers then read
 * either the controller's list in memory, under the data lock, or the list file on the device, so
 * a test can tell a change that was only made locally from one that arrived. settle and pumpUntil
 * run the message loop, without which components never see a notification.
 */
#include "EffectPageFixture.h"

#include "controller/effects/DeviceEffectListEntry.h"
#include "protocol/support/ApplicationProperties.h"
#include "support/TestEnvironment.h"

namespace strumwell::test
{
namespace
{
using Record = EffectListBuilder::Record;

// The 1 after the id is the installed byte. Records without a module, such as gate's, are written
// out in full with a 0 there.
Record installed (const std::string& file, uint32_t id, bool favorite = false, const std::string& version = "1.00")
{
    return { file, version, id, 1, favorite, {} };
}
} // namespace

// Builds one section per category. The empty record sits between wah and eq, so a reader that
// stops at it would lose eq.
juce::MemoryBlock EffectPageFixture::deviceList()
{
    using namespace showcaseIds;
    EffectListBuilder b;
    b.section (0x01).record (installed ("SHCOMP.VD2", comp, true)).record (installed ("SHLIMIT.VD2", limiter))
        .record ({ "SHGATE.VD2", "1.00", gate, 0, false, {} });
    b.section (0x02).record (installed ("SHWAH.VD2", wah)).record ({ "", "", 0, 0, false, {} }).record (installed ("SHEQ.VD2", eq));
    b.section (0x03).record (installed ("SHOD.VD2", overdrive, true)).record (installed ("SHDIST.VD2", dist));
    b.section (0x04).record (installed ("SHCHO.VD2", chorus));
    b.section (0x05).record (installed ("SHDLY.VD2", delay, false, "1.01")).record (installed ("SHTAPE.VD2", tape));
    b.section (0x06).record (installed ("SHHALL.VD2", hall));
    b.section (0x07).record (installed ("SHMYST.VD2", mystery));
    b.section (0x1A).record (installed ("SHSYS.VD2", system));
    b.section (0x1B).record (installed ("SHIR.VD2", ir));
    b.section (0x1C).record (installed ("SHCAB.VD2", cab));
    b.section (0x1E).record (installed ("SHHID.VD2", hidden));
    b.section (0x1F).record (installed ("SHSPEC.VD2", special));
    b.end();
    return b.build();
}

// The order matters: identifying the device yields the model id, the library is loaded for that
// model, and sync needs both, as it resets that model's records.
void EffectPageFixture::SetUp()
{
    EffectListFixture::SetUp();
    configureApplicationProperties ("Strumwell"); // the painters read the language setting
    setEffectSupport (0x2, 0x3, 2); // generation 1: modules go without companion files
    identify();
    ASSERT_EQ (sw().getDeviceId(), modelId);
    loadLibrary();
    ASSERT_NE (sw().getCurrentModel(), nullptr);
    sync();
}

void EffectPageFixture::TearDown()
{
    // Writes still under way and their notifications are finished first, while the rig and the
    // records they touch are there.
    waitForWrites();
    settle();
    // The records outlive the test; the pictures they keep would outlive JUCE.
    if (const auto* showcaseModel = rig.connection().FindModelById ((int) modelId))
        for (auto* effect : showcaseModel->effects.snapshot())
            effect->icon.image.reset();
    EffectListFixture::TearDown();
    closeApplicationProperties();
}

void EffectPageFixture::sync()
{
    // The library's records outlive each test: what an earlier one installed is new again.
    if (const auto* showcaseModel = rig.connection().FindModelById ((int) modelId))
    {
        // The controller's lock guards these records too, so its own threads cannot read them half
        // reset.
        std::lock_guard<std::recursive_mutex> guard (sw().getDataLock());
        for (auto* effect : showcaseModel->effects.snapshot())
        {
            effect->availability = 2;
            effect->favorite = false;
            effect->usageCount = 0;
        }
    }
    // Clears files left in the store before the known set is put there.
    files().store().clear();
    putDeviceFile (listName, deviceList());
    // Three bytes are enough, as these files only have to exist. SHGATE.VD2 is left out to match
    // its installed byte of 0.
    for (const auto& name : { "SHCOMP.VD2", "SHLIMIT.VD2", "SHWAH.VD2", "SHEQ.VD2", "SHOD.VD2", "SHDIST.VD2",
                              "SHCHO.VD2", "SHDLY.VD2", "SHTAPE.VD2", "SHHALL.VD2", "SHMYST.VD2", "SHSYS.VD2",
                              "SHIR.VD2", "SHCAB.VD2", "SHHID.VD2", "SHSPEC.VD2" })
        putDeviceFile (name, std::vector<uint8_t> { 1, 2, 3 });
    // Has to follow the list file, since this is where the controller reads it; usage is counted
    // for the effects it then knows.
    sw().getFxParamInfo (false);
    sw().countFxUsage (true);
    ASSERT_TRUE (waitForWrites());
    // From here on the record of received traffic holds what the test itself causes.
    rig.device().clearReceived();
    settle();
}

// The lock covers only the lookup. The pointer is used after it is released, and it can be null,
// so callers that go on to change the effect need the lock themselves.
VdlEffect* EffectPageFixture::onDevice (uint32_t id)
{
    std::lock_guard<std::recursive_mutex> guard (sw().getDataLock());
    return sw().getDeviceEffects().findById (id);
}

// Parses the device's file afresh on each call and leaves the controller's list aside. 0 means the
// record exists without an installed module, -1 that there is no record.
int EffectPageFixture::installedByte (uint32_t id)
{
    const auto raw = deviceFile (listName);
    for (const auto& entry : parseEffectListFile (juce::MemoryBlock (raw.data(), raw.size())))
        if (entry.effectId() == id)
            return entry.installed();
    return -1;
}

int EffectPageFixture::favoriteByte (uint32_t id)
{
    const auto raw = deviceFile (listName);
    for (const auto& entry : parseEffectListFile (juce::MemoryBlock (raw.data(), raw.size())))
        if (entry.effectId() == id)
            return entry.favorite() ? 1 : 0;
    return -1;
}

// Changes the controller's list only and sends nothing to the device; an id that is not in the
// list is ignored.
void EffectPageFixture::setUsage (uint32_t id, int32_t usage)
{
    std::lock_guard<std::recursive_mutex> guard (sw().getDataLock());
    if (auto* effect = sw().getDeviceEffects().findById (id))
        effect->usageCount = usage;
}

bool EffectPageFixture::pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return runMessageLoopUntil (condition, timeoutMs);
}

void EffectPageFixture::settle()
{
    sw().waitForAsyncCalls();
    // The condition never holds, so the loop runs for its full 30 ms and delivers what the
    // finished async calls posted.
    runMessageLoopUntil ([] { return false; }, 30);
}

// Null when the tree has no root yet or no group has that name. The item belongs to the pool's
// tree, so look it up again after the tree may have been rebuilt.
EffectPoolItem* EffectPageFixture::group (EffectPoolComponent& pool, const juce::String& name)
{
    auto* root = pool.getRootItem();
    if (root == nullptr)
        return nullptr;
    for (int i = 0; i < root->getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<EffectPoolItem*> (root->getSubItem (i)); item != nullptr && item->getUniqueName() == name)
        {
            item->setOpen (true);
            return item;
        }
    return nullptr;
}

EffectPoolItem* EffectPageFixture::effectItem (EffectPoolComponent& pool, uint32_t id)
{
    auto* root = pool.getRootItem();
    if (root == nullptr)
        return nullptr;
    for (int i = 0; i < root->getNumSubItems(); ++i)
    {
        auto* parent = root->getSubItem (i);
        // Opened before its sub-items are counted, so a group that fills itself on opening has its
        // rows by then.
        parent->setOpen (true);
        for (int j = 0; j < parent->getNumSubItems(); ++j)
            if (auto* item = dynamic_cast<EffectPoolItem*> (parent->getSubItem (j)); item != nullptr && (uint32_t) (int) item->getNode()["id"] == id)
                return item;
    }
    return nullptr;
}
} // namespace strumwell::test
