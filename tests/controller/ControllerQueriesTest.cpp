/*
 * Checks the controller's answers about the device kind, the editing patch and the model, and that
 * the shared patch query context gives matching ones while a controller is installed. The helpers
 * write the record and the patch list directly under the data lock, so the layout rules can be
 * tried without running commands; the later tests open the link for checked execution, the
 * hardware UI lock and the model lookup. A rig's controller installs itself into the context when
 * built and leaves it when destroyed, so its lifetime is part of what is tested.
 */
#include "controller/core/SW.h"
#include "protocol/patch/PatchQueryContext.h"
#include "support/ControllerRig.h"
#include "support/RecordingListener.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using strumwell::test::ControllerRig;
using strumwell::test::RecordingListener;
using strumwell::test::runMessageLoopUntil;
using strumwell::test::thrownText;

namespace
{
constexpr int64_t enterAsyncId = 0x52;
constexpr int64_t enterTunerId = 0x640B;

void setPatchGeneration (SW& sw, uint32_t bits)
{
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    sw.getDeviceData().patchSupport.generationBits = bits;
}

// An editing patch whose units span one, two and one slots.
void setEditingPatch (SW& sw, std::vector<bool> spans, std::vector<int32_t> ids = {})
{
    DevicePatch patch;
    for (size_t i = 0; i < spans.size(); ++i)
    {
        PatchUnitEntry unit;
        unit.spansNextSlot = spans[i];
        unit.effectId = i < ids.size() ? ids[i] : 0x01000005;
        patch.unitParams.push_back (unit);
    }
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    // List and index change under one lock, so a reader that takes the lock does not see the new
    // index with the old list.
    sw.getPatchList() = { patch };
    sw.getPatchBank().editingIndex = 0;
}
} // namespace

TEST (ControllerQueries, MaxUnitsFollowTheStateAndTheDeviceKind)
{
    ControllerRig rig;
    auto& sw = rig.controller();
    const auto& installed = PatchQueryContext::current();
    struct Case
    {
        DeviceState state;
        uint32_t generationBits;
        // The state decides first: in the three states other than Connected the answer is 0
        // whatever the bits. When connected, bit 1 selects the size, so 0 and 1 give 9 units while
        // 2 and 3 give 11.
        int units;
    } cases[] = { { DeviceState::Offline, 2, 0 },     { DeviceState::Loading, 2, 0 }, { DeviceState::Error, 0, 0 },
                  { DeviceState::Connected, 0, 9 },   { DeviceState::Connected, 1, 9 },
                  { DeviceState::Connected, 2, 11 },  { DeviceState::Connected, 3, 11 } };
    for (const auto& c : cases)
    {
        sw.setState (c.state);
        setPatchGeneration (sw, c.generationBits);
        EXPECT_EQ (sw.getMaxUnits(), c.units) << (int) c.state << " " << c.generationBits;
        EXPECT_EQ (installed.getMaxUnits(), c.units) << "the patch queries ask the controller";
        EXPECT_EQ (sw.isEmbedded(), (c.generationBits & 2) != 0);
    }
    sw.waitForAsyncCalls();
}

TEST (ControllerQueries, SlotsAndUnitsOfTheEditingPatch)
{
    ControllerRig rig;
    auto& sw = rig.controller();
    EXPECT_EQ (sw.unitIndexOfSlot (5), 5) << "without an editing patch the slot is the unit";
    EXPECT_EQ (sw.slotOfUnit (4, false), 4);

    setEditingPatch (sw, { false, true, false });
    ASSERT_NE (sw.getEditingPatch(), nullptr);
    // Unit 1 spans two slots, so the three units cover 1 + 2 + 1 = 4 slots, and slots 1 and 2 both
    // lead to unit 1.
    const uint8_t unitOfSlot[] = { 0, 1, 1, 2 };
    for (uint8_t slot = 0; slot < 4; ++slot)
    {
        EXPECT_EQ (sw.unitIndexOfSlot (slot), unitOfSlot[slot]) << "slot " << (int) slot;
        EXPECT_EQ (PatchQueryContext::current().unitIndexOfSlot (slot), unitOfSlot[slot]);
    }
    EXPECT_EQ (sw.unitIndexOfSlot (9), 9) << "past the units: the slot itself";
    // Each entry sums the widths of the units before it: unit 2 starts at 1 + 2 = 3. Units 3 and 4
    // do not exist and both give 4, the total width.
    const uint8_t firstSlot[] = { 0, 1, 3, 4, 4 };
    for (uint8_t unit = 0; unit < 5; ++unit)
        EXPECT_EQ (sw.slotOfUnit (unit, true), firstSlot[unit]) << "unit " << (int) unit;

    // On an embedded device a category-4 unit takes no display slots.
    setEditingPatch (sw, { true, false }, { 0x04000020, 0x01000005 });
    setPatchGeneration (sw, 2);
    // With true, unit 0 counts for nothing and unit 1 starts at slot 0; with false its two slots
    // count, so the start is 2.
    EXPECT_EQ (sw.slotOfUnit (1, true), 0);
    EXPECT_EQ (sw.slotOfUnit (1, false), 2);

    {
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        sw.getPatchBank().editingIndex = 3; // outside the list
    }
    EXPECT_EQ (sw.getEditingPatch(), nullptr);
}

TEST (ControllerQueries, TheDefaultsReturnWhenTheControllerGoes)
{
    {
        ControllerRig rig;
        auto& sw = rig.controller();
        sw.setState (DeviceState::Connected);
        setEditingPatch (sw, { true });
        EXPECT_EQ (PatchQueryContext::current().getMaxUnits(), 9);
        // The single unit spans slots 0 and 1, so slot 1 belongs to unit 0. The default context,
        // asked below, knows no patch and returns the slot itself.
        EXPECT_EQ (PatchQueryContext::current().unitIndexOfSlot (1), 0u);
        EXPECT_EQ (PatchQueryContext::current().getBypassEffect(), &sw.getBypassEffect());
        EXPECT_EQ (PatchQueryContext::current().getDeviceEffects(), &sw.getDeviceEffects());
        sw.waitForAsyncCalls();
    }
    const auto& none = PatchQueryContext::current();
    EXPECT_EQ (none.getMaxUnits(), 0);
    EXPECT_EQ (none.unitIndexOfSlot (1), 1u);
    EXPECT_EQ (none.getDeviceEffects(), nullptr);
    EXPECT_EQ (none.getBypassEffect()->name, "Bypass");
}

TEST (ControllerQueries, OnlyTheInstalledControllerIsRemoved)
{
    ControllerRig first;
    const PatchQueryContext* firstQueries = &PatchQueryContext::current();
    {
        ControllerRig second; // installs itself over the first
        EXPECT_NE (&PatchQueryContext::current(), firstQueries);
        // Removal has to check who is installed. Clearing the context regardless would take away
        // the second controller's queries while it still lives.
        first.destroyController(); // not installed any more: removes nothing
        EXPECT_EQ (PatchQueryContext::current().getBypassEffect(), &second.controller().getBypassEffect());
    }
    EXPECT_EQ (PatchQueryContext::current().getMaxUnits(), 0);
}

TEST (ControllerQueries, CheckedExecutionNamesBothFailures)
{
    ControllerRig rig;
    ASSERT_TRUE (rig.openLink());
    auto& sw = rig.controller();

    CommandRequest request;
    request.id = enterAsyncId;
    EXPECT_NO_THROW (sw.executeChecked (request));
    EXPECT_TRUE (rig.device().isAsyncMode());

    rig.device().answerWithStatus (SimulatedDevice::makerKey ({ 0x52 }), 8);
    const auto bad = thrownText ([&] { sw.executeChecked (request); });
    EXPECT_EQ (bad.rfind ("ERROR in command response : Enter Async mode - ", 0), 0u) << bad;
    EXPECT_EQ (sw.getLastError(), bad);

    // This command completes, yet checked execution throws because there is no reply whose status
    // it could read. Commands without a reply are therefore not for executeChecked().
    request.id = enterTunerId; // no reply to check
    EXPECT_EQ (thrownText ([&] { sw.executeChecked (request); }),
               "ERROR executing command, no reply received : Enter Tuner - Completed");
}

TEST (ControllerQueries, HardwareUiIsLockedOnlyOnEmbeddedDevices)
{
    ControllerRig rig;
    ASSERT_TRUE (rig.openLink());
    auto& sw = rig.controller();
    sw.disableHwUi (true);
    EXPECT_TRUE (rig.device().isUiEnabled()) << "nothing sent to a device that is not embedded";

    // Changes the controller's record alone; the simulated device stays as it was. That is enough,
    // as the controller decides from its record whether to send.
    setPatchGeneration (sw, 2);
    sw.disableHwUi (true);
    EXPECT_FALSE (rig.device().isUiEnabled());
    rig.device().answerWithStatus (SimulatedDevice::makerKey ({ 0x64, 0x0F }), 3);
    EXPECT_NO_THROW (sw.disableHwUi (false)) << "a failure is swallowed";
}

TEST (ControllerQueries, TheServersListsNameTheDevicesPortsAndModel)
{
    ControllerRig rig;
    auto& sw = rig.controller();
    RecordingListener listener;
    rig.connection().addListener (&listener);
    rig.connection().Start();
    ASSERT_TRUE (listener.waitFor ("serverInfo", 1, 20000));

    EXPECT_TRUE (sw.getMidiManager().isDevicePresent()) << "the fixture's port names know the simulated device";
    ASSERT_TRUE (rig.openLink());
    rig.run (0x6);
    ASSERT_NE (sw.getCurrentModel(), nullptr);
    EXPECT_EQ (sw.getModelName(), "TRX-5");
    EXPECT_NE (PatchQueryContext::current().getCurrentModelEffects(), nullptr);
    rig.connection().Stop();
    rig.connection().removeListener (&listener);
}
