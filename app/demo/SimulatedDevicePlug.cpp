/*
 * Builds a simulated device of one model and joins it to the controller through a shared set of
 * virtual MIDI ports. Creation works in layers: the profile, the patch memory, the effect list
 * file, then parameters for the modules that file names. The caller then installs the ports, sets
 * another firmware version if wanted, and plugs the device in. Destruction unplugs it.
 */
#include "app/demo/SimulatedDevicePlug.h"

#include "controller/core/SW.h"
#include "controller/effects/DeviceEffectListEntry.h"
#include "sim/files/DeviceFileSystem.h"
#include "sim/patches/DemoEffectList.h"
#include "sim/effects/ShowcaseEffectList.h"
#include "sim/patches/DemoPatchBlocks.h"
#include "sim/patches/DevicePatches.h"
#include "sim/SimulatedDevice.h"
#include "sim/VirtualMidiPorts.h"
#include "sim/profiles/DeviceProfile.h"

#include <algorithm>
#include <optional>

namespace
{
// Id 0 has no case, so a caller that uses 0 for a default model must choose a real id before
// calling create.
std::optional<DeviceProfile> profileFor (uint32_t deviceId)
{
    switch (deviceId)
    {
        case 0x6E001000: return DeviceProfile::emulating (false);
        case 0x6E001900: return DeviceProfile::embeddedWithIr();
        case 0x6E001200: return DeviceProfile::ordinary();
        case 0x6E001500: return DeviceProfile::showcase();
        default: return std::nullopt;
    }
}

// The listed modules report the eight parameters a real module does: without parameter
// records every tile knob would be a hidden placeholder.
void describeListedModules (SimulatedDevice& device)
{
    // Works on a copy; the device sees the changes only when setEffects hands the whole list back
    // at the end.
    auto effects = device.getPatches().effects.getEffects();
    const auto listed = device.getFileSystem().store().read ("FLST_SEQ.VT2").value_or (std::vector<uint8_t> {});
    for (const auto& entry : parseEffectListFile (juce::MemoryBlock (listed.data(), listed.size())))
    {
        // Cut at the first dot, so "NAME.EXT" is compared as "NAME". Since effects grows inside
        // the loop, a module listed twice is added once.
        const auto name = juce::String (SW::effectFileName (entry)).upToFirstOccurrenceOf (".", false, false).toStdString();
        if (std::none_of (effects.begin(), effects.end(), [&] (const auto& e) { return e.fileName == name; }))
        {
            DeviceEffectList::Effect effect;
            effect.fileName = name;
            effects.push_back (effect);
        }
    }
    // Effects that already have parameters keep them; the eight made-up records go only to those
    // with none.
    for (auto& effect : effects)
        if (effect.params.empty())
            effect.params.assign (8, { 100, 0, 0, 0 });
    device.getPatches().effects.setEffects (effects);
}
} // namespace

std::unique_ptr<SimulatedDevicePlug> SimulatedDevicePlug::create (uint32_t deviceId, double linkBytesPerSecond)
{
    const auto profile = profileFor (deviceId);
    if (! profile)
        return nullptr;
    std::unique_ptr<SimulatedDevicePlug> plug (new SimulatedDevicePlug());
    plug->ports = std::make_shared<VirtualMidiPorts>();
    SimulatedDevice::Config config;
    // A rate of zero or below leaves the config's link settings at their defaults.
    if (linkBytesPerSecond > 0.0)
    {
        config.link.modelled = true;
        config.link.bytesPerSecond = linkBytesPerSecond;
    }
    plug->device = std::make_unique<SimulatedDevice> (plug->ports, profile->config (config));
    const auto blocks = DemoPatchBlocks::make (profile->patchCount);
    // The same blocks are used again for the memory load below, after the profile has been
    // applied.
    profile->apply (*plug->device, blocks);
    profile->addIrEffects (*plug->device);
    // Patch numbers as the device shows them: bank digit, row letter, column digit from 1 ("0A1").
    auto& memory = plug->device->getPatches().memory;
    // Starts from the layout the profile left and changes only how patch numbers are written, so
    // the other layout fields carry over into the load.
    auto layout = memory.getLayout();
    layout.bankFormat = { 1, 0, 0, 0 };
    layout.rowFormat = { 2, 0, 0, 0 };
    layout.columnFormat = { 1, 0, 0, 0 };
    layout.columnOffset = 1;
    memory.load (layout, profile->withStandIns (blocks));
    memory.setEchoUnitEdits (true); // as a device confirms the editor's own knob edits
    // A device always holds its effect list: connect reads it.
    plug->device->getFileSystem().store().store ("FLST_SEQ.VT2", DemoEffectList::make(), 0);
    // Uses the same file name as the demo list. Both writes must come before
    // describeListedModules, which reads that file back.
    if (profile->showcaseEffects)
        plug->device->getFileSystem().store().store ("FLST_SEQ.VT2", ShowcaseEffectList::make(), 0);
    describeListedModules (*plug->device);
    return plug;
}

SimulatedDevicePlug::~SimulatedDevicePlug()
{
    // The device is null if create was left by an exception after making the plug but before
    // making the device.
    if (device != nullptr)
        device->unplug();
}

int SimulatedDevicePlug::demoSettleMs()
{
    // Long enough to see the spinner, shorter than a real device needs.
    const auto text = juce::SystemStats::getEnvironmentVariable ("STRUMWELL_CONNECT_SETTLE_MS", "1500");
    // Text that is not a number counts as 0, and the result is held within a minute: "90000" gives
    // 60000 and "-5" gives 0.
    return juce::jlimit (0, 60000, text.getIntValue());
}

bool SimulatedDevicePlug::install (int connectSettleMs, int pollIntervalMs)
{
    // The controller gets the very ports object the device was built on, which is what links the
    // two. The pause after a disconnect is fixed here, while the other two waits come from the
    // caller.
    SW::Options options;
    options.ports = ports;
    options.connectSettleMs = connectSettleMs;
    options.pollIntervalMs = pollIntervalMs;
    options.disconnectPauseMs = 100;
    return SW::configure (options);
}

void SimulatedDevicePlug::plug()
{
    device->plug();
}

void SimulatedDevicePlug::unplug()
{
    device->unplug();
}

void SimulatedDevicePlug::setFirmware (const std::string& version)
{
    // The version is kept both in the device and in its record, so both are set to agree. The
    // record is read, changed and set back to keep its other fields.
    device->setFirmware (version);
    auto record = device->getRecord().get();
    record.systemVersion = version;
    device->getRecord().set (record);
}
