// The effect usage count over a full patch memory (it runs after every patch change), beside
// one pass that only looks every unit's effect id up in a hash map of the model's effects.
#include "BenchFigures.h"
#include "PerRun.h"

#include "controller/core/SW.h"
#include "online/ServerConnection.h"
#include "online/ServerModel.h"
#include "sim/SimulatedDevice.h"
#include "sim/VirtualMidiPorts.h"

#include <benchmark/benchmark.h>

#include <random>
#include <stdexcept>
#include <unordered_map>

namespace
{
using namespace BenchFigures;
// The same four bytes, 6E 00 30 00, are the device id in the simulated device's configuration
// below. The two must change together, or the controller finds no current model.
constexpr uint32_t modelId = 0x6E003000;

// A controller joined to a simulated device of a model whose server list holds the effects;
// the device holds them all and the patch memory uses them at random.
class UsageRig
{
public:
    // Works in a fixed order: the server learns the model and its effects, the device is plugged
    // in, the controller connects and identifies it, and only then are the effects and patches
    // filled in. A step that fails throws, so no benchmark runs on a half-built rig.
    UsageRig()
    {
        ServerConnection::Options options;
        options.addresses = ServerAddresses::forHosts ("http://127.0.0.1:9/", "http://127.0.0.1:9");
        // Ten minutes, which keeps the worker's rounds far apart while the benchmarks run.
        options.workerIntervalMs = 600000;
        server = std::make_unique<ServerConnection> (options);

        juce::String list = "{\"models\":[{\"modelId\":\"" + juce::String::toHexString ((int) modelId)
                            + "\",\"modelName\":\"Bench\",\"editor\":true,\"patch\":true,\"effects\":[";
        // The comma goes before every entry but the first, which keeps the JSON valid. Ids are
        // written as bare hexadecimal, so effect 0 has the type "5000100".
        for (int i = 0; i < usageEffects; ++i)
            list << (i > 0 ? "," : "") << "{\"fileName\":\"FX" << i << ".VD2\",\"version\":\"1.0\",\"type\":\""
                 << juce::String::toHexString (effectId (i)) << "\"}";
        list << "]}]}";
        if (! server->processServerInfo (list, false))
            throw std::runtime_error ("the bench's effect list was refused");
        auto* model = server->FindModelById ((int) modelId);
        if (model == nullptr)
            throw std::runtime_error ("no bench model");
        modelEffects = model->effects.snapshot();
        for (size_t i = 0; i < modelEffects.size(); ++i)
        {
            // As a loaded module leaves them.
            auto* effect = modelEffects[i];
            // The id follows the position in the snapshot, so the ids stay distinct whatever order
            // the snapshot has.
            effect->id = (uint32_t) effectId ((int) i);
            effect->capabilities.generationBits = 0x2;
            effect->capabilities.featureMask = 0x1;
            effect->capabilities.level = 1;
        }

        SimulatedDevice::Config config;
        config.deviceId = { 0x6E, 0x00, 0x30, 0x00 };
        device = std::make_unique<SimulatedDevice> (ports, config);
        device->plug();
        SW::Options controllerOptions;
        controllerOptions.ports = ports;
        controllerOptions.server = server.get();
        sw = std::make_unique<SW> (controllerOptions);
        sw->setMidiPortNames ({ config.portName });
        // The command manager must be listening before the identity request below, whose answer
        // reaches it through the MIDI manager.
        sw->getMidiManager().addListener (&sw->getCommandManager());
        sw->getMidiManager().openPorts(); // no message loop here
        if (! sw->getMidiManager().isOpen())
            throw std::runtime_error ("the bench device's ports did not open");
        sw->setState (DeviceState::Connected);
        CommandRequest identity;
        identity.id = 0x6;
        // The current model is known only after the device has answered this request, hence the
        // check that follows it.
        sw->execute (identity);
        if (sw->getCurrentModel() == nullptr)
            throw std::runtime_error ("the bench device has no model");

        for (auto* effect : modelEffects)
        {
            sw->getDeviceEffects().add (effect);
            effect->availability = 0;
        }
        // A fixed seed makes the patch memory the same in every run, so figures from different
        // runs can be compared.
        std::mt19937 random (7);
        std::lock_guard<std::recursive_mutex> guard (sw->getDataLock());
        auto& patches = sw->getPatchList();
        patches.resize (usagePatches);
        for (auto& patch : patches)
        {
            // All effects were given the same capabilities above, so those of the first one fit
            // whichever effects the patch draws.
            patch.capabilities = modelEffects[0]->capabilities;
            for (int unit = 0; unit < usageUnits; ++unit)
                patch.slotEffectIds.push_back ((uint32_t) effectId ((int) (random() % (unsigned) usageEffects)));
            // Keeps every unit's id in one flat list as well, so BM_UnitLookupPass covers the same
            // units without walking the patches.
            slotIds.insert (slotIds.end(), patch.slotEffectIds.begin(), patch.slotEffectIds.end());
        }
    }

    // The controller goes first because it holds a plain pointer to the server and uses the
    // device's ports. The server is stopped while its object still exists; the members are
    // destroyed after this body.
    ~UsageRig()
    {
        sw.reset();
        device.reset();
        server->Stop();
    }

    static int effectId (int i) { return 0x05000100 + i; }

    std::shared_ptr<VirtualMidiPorts> ports = std::make_shared<VirtualMidiPorts>();
    std::unique_ptr<ServerConnection> server;
    std::unique_ptr<SimulatedDevice> device;
    std::unique_ptr<SW> sw;
    std::vector<VdlEffect*> modelEffects;
    std::vector<uint32_t> slotIds;
};

// Built on the first call and shared by both benchmarks, so the setup is paid once and outside
// their loops. If the constructor throws, the next call tries again.
UsageRig& usageRig()
{
    static UsageRig rig;
    return rig;
}

void BM_CountFxUsage (benchmark::State& state)
{
    auto& rig = usageRig();
    for (auto _ : state)
        rig.sw->countFxUsage (false);
    // Waits for the calls that the counting left queued. This comes after the loop, so the wait is
    // not part of the measured time.
    rig.sw->waitForAsyncCalls();
    setPerRun (state);
}

void BM_UnitLookupPass (benchmark::State& state)
{
    auto& rig = usageRig();
    // The map is filled before timing starts, so the loop measures lookups alone. Each count is 0
    // or 1, because a key occurs once in the map.
    std::unordered_map<uint32_t, VdlEffect*> byId;
    for (auto* effect : rig.modelEffects)
        byId.emplace (effect->id, effect);
    for (auto _ : state)
    {
        size_t found = 0;
        for (auto id : rig.slotIds)
            found += byId.count (id);
        benchmark::DoNotOptimize (found);
    }
    setPerRun (state);
}
} // namespace

BENCHMARK (BM_CountFxUsage)->Repetitions (5);
BENCHMARK (BM_UnitLookupPass)->Repetitions (5);
