/*
 * Gives tests a simulated device that answers the one controller the whole process shares. A
 * global test environment configures that controller before the first test, the first get() builds
 * and opens the rig, and the environment's teardown drops it. Controller and device meet on one
 * shared set of virtual ports. A recording delegate counts the controller's events, and the calls
 * that change the patch wait on those counts or on the controller's state.
 */
#include "ProcessDeviceRig.h"

#include "controller/core/SW.h"
#include "sim/SimulatedDevice.h"
#include "sim/VirtualMidiPorts.h"
#include "sim/patches/DevicePatches.h"
#include "support/PatchBlockBuilder.h"
#include "support/PatchMemoryRig.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
namespace
{
constexpr int64_t patchInfoId = 0x44;

// Made before the process's controller, so it outlives it.
std::shared_ptr<VirtualMidiPorts>& ports()
{
    static auto shared = std::make_shared<VirtualMidiPorts>();
    return shared;
}

std::unique_ptr<ProcessDeviceRig>& holder()
{
    static std::unique_ptr<ProcessDeviceRig> rig;
    return rig;
}

// Stays false until the controller has accepted the options. While it is false, get() builds
// nothing and so never touches a controller that runs on other ports.
bool installed = false;
} // namespace

bool ProcessDeviceRig::install()
{
    SW::Options options;
    options.ports = ports();
    options.pollIntervalMs = 50;
    options.connectSettleMs = 0;
    options.disconnectPauseMs = 0;
    options.effectLoadWaitMs = 5000;
    options.fileRequestTimeoutMs = 2000;
    options.fxWritePauseMs = 1;
    options.maintenanceWaitMs = 3000;
    installed = SW::configure (options);
    return installed;
}

// A rig is kept only if open() succeeds. After a failure the half-built one is destroyed, which
// unplugs its device, and the next call tries again from the start.
ProcessDeviceRig* ProcessDeviceRig::get()
{
    auto& rig = holder();
    if (rig == nullptr && installed)
    {
        // The constructor is private, so make_unique cannot reach it.
        std::unique_ptr<ProcessDeviceRig> made (new ProcessDeviceRig());
        if (made->open())
            rig = std::move (made);
    }
    return rig.get();
}

void ProcessDeviceRig::release()
{
    holder().reset();
}

// Loads the memory, plugs the device, opens the link and fetches the patches, in that order. True
// means that the controller ended up with as many patches as the device holds. An early false
// leaves the undoing to the destructor.
bool ProcessDeviceRig::open()
{
    simulated = std::make_unique<SimulatedDevice> (ports(), SimulatedDevice::Config {});
    DevicePatchMemory::Layout layout;
    layout.count = 5;
    layout.dataLength = 256;
    layout.perBank = 10;
    layout.perRow = 5;
    std::vector<std::vector<uint8_t>> blocks;
    for (unsigned n = 0; n < layout.count; ++n)
    {
        const auto block = PatchMemoryRig::blockNamed ("Patch " + std::to_string (n));
        const auto* data = static_cast<const uint8_t*> (block.getData());
        blocks.emplace_back (data, data + block.getSize());
    }
    // Filled before plugging, so the device has its patches, "Patch 0" to "Patch 4", from its
    // first contact with the controller.
    memory().load (layout, blocks);
    simulated->plug();

    auto& controller = sw();
    // Registered before the link opens, so the delegate's counts include what the opening causes.
    controller.addListener (&delegate);
    // The link as starting and connecting open it, without the presence poll.
    controller.setMidiPortNames ({ simulated->getConfig().portName });
    // The command manager listens before the ports open, so no incoming message can precede it.
    controller.getMidiManager().addListener (&controller.getCommandManager());
    controller.getMidiManager().open();
    if (! controller.getMidiManager().isOpen())
        return false;
    controller.setState (DeviceState::Connected);
    {
        // The lock covers these writes only; it is not held while the command below waits for its
        // answer.
        std::lock_guard<std::recursive_mutex> guard (controller.getDataLock());
        auto& support = controller.getDeviceData().patchSupport;
        support.generationBits = 0x3;
        support.featureMask = 0x5;
        support.versions.fill (0xff);
        support.level = 11;
    }
    CommandRequest request;
    request.id = patchInfoId;
    request.timeoutMs = 3000;
    controller.execute (request);
    controller.loadAllPatches();
    // The list is counted only after the queued calls have run.
    controller.waitForAsyncCalls();
    std::lock_guard<std::recursive_mutex> guard (controller.getDataLock());
    return controller.getPatchList().size() == layout.count;
}

// The delegate is a member, so the controller must let go of it before it is destroyed; the
// threads are waited for first. This also runs for a rig whose open() failed.
ProcessDeviceRig::~ProcessDeviceRig()
{
    auto& controller = sw();
    controller.waitForControllerThreads();
    controller.removeListener (&delegate);
    if (simulated != nullptr)
        simulated->unplug();
}

SW& ProcessDeviceRig::sw()
{
    return *SW::getInstance();
}

DevicePatchMemory& ProcessDeviceRig::memory()
{
    return simulated->getPatches().memory;
}

bool ProcessDeviceRig::selectOnDevice (unsigned n)
{
    // Both counts are taken before the selection, so older events do not satisfy the wait and a
    // quick answer is not missed. With two dumps seen so far, it waits for the third.
    const int dumps = delegate.count ("event:7");
    const int shown = delegate.count ("editingPatch");
    memory().selectOnDevice (n);
    return delegate.waitFor ("event:7", dumps + 1) && delegate.waitFor ("editingPatch", shown + 1);
}

bool ProcessDeviceRig::makeEdited()
{
    auto& controller = sw();
    controller.waitForControllerThreads();
    runMessageLoopUntil ([&] { return controller.isEditingPatchSettled(); }, 3000);
    // If the knob already stands at 3, turning it there changes nothing. At most one of the two
    // values can equal the present one, so the other is a real turn.
    for (const uint32_t value : { 3u, 6u })
    {
        memory().turnKnob (false, 1, 0, 0, value);
        if (runMessageLoopUntil ([&] { return controller.isCurrentPatchEdited(); }, 1500))
            return true;
    }
    return false;
}

std::vector<std::string> ProcessDeviceRig::receivedCommands()
{
    std::vector<std::string> commands;
    for (const auto& message : simulated->getReceived())
        commands.push_back (commandOf (message));
    return commands;
}

namespace
{
// Windowed runs put the process's controller on the simulated device before any test builds it.
struct ProcessDeviceEnvironment : ::testing::Environment
{
    void SetUp() override
    {
        // Without a display nothing is installed, and get() returns null.
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            ProcessDeviceRig::install();
    }
    void TearDown() override { ProcessDeviceRig::release(); }
};

// This initialiser runs before main, early enough for the environment to be set up ahead of the
// tests. GoogleTest owns the object and deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new ProcessDeviceEnvironment());
} // namespace
} // namespace strumwell::test
