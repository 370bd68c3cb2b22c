#pragma once

#include "controller/core/SW.h"
#include "support/PatchMemoryRig.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace strumwell::test
{
// One parameter-change message as the device received it: its form (64 03 or 64 20) and its
// eight bytes.
struct SentChange
{
    uint8_t form = 0;
    std::array<uint8_t, 8> bytes {};
    uint8_t target() const { return bytes[1]; }
    uint8_t param() const { return bytes[2]; }
    uint32_t value() const
    {
        uint32_t v = 0;
        for (int g = 0; g < 5; ++g)
            v |= (uint32_t) bytes[(size_t) (3 + g)] << (7 * g);
        return v;
    }
};

inline std::vector<SentChange> sentChanges (SimulatedDevice& device)
{
    std::vector<SentChange> changes;
    for (const auto& m : device.getReceived())
    {
        if (! m.isSysEx() || m.getSysExDataSize() != 13)
            continue;
        const auto* b = m.getSysExData();
        if (b[3] != 0x64 || (b[4] != 0x03 && b[4] != 0x20))
            continue;
        SentChange c;
        c.form = b[4];
        for (size_t i = 0; i < 8; ++i)
            c.bytes[i] = b[5 + i];
        changes.push_back (c);
    }
    return changes;
}

// A controller with the device's patches loaded, its patch support, product figures and global
// data read, and patch 1 selected on the device; the log of received messages cleared.
class EditingTest : public ::testing::Test
{
protected:
    explicit EditingTest (PatchMemoryRig::Layout layout = {}, uint32_t generationBits = 0) : rig (layout)
    {
        if (generationBits != 0)
        {
            auto values = rig.device().getRecord().get();
            values.patchSupport.generationBits = generationBits;
            rig.device().getRecord().set (values);
        }
    }

    static PatchMemoryRig::Layout embeddedLayout()
    {
        PatchMemoryRig::Layout layout;
        layout.embedded = true;
        return layout;
    }

    void SetUp() override
    {
        for (int64_t id : { 0x48, 0x6411, 0x640A })
            rig.controllerRig().run (id);
        rig.loadPatches();
        rig.selectOnDevice (1);
        settle();
    }

    // Lets every announcement and display request already under way end, then forgets them.
    void settle()
    {
        rig.sw().waitForAsyncCalls();
        sentinel();
        rig.sw().waitForAsyncCalls();
        rig.delegate.clear();
        rig.device().clearReceived();
    }

    // Runs a query behind whatever is queued: once it is answered, all of that has gone out.
    void sentinel() { rig.controllerRig().run (0x44); }

    std::vector<std::string> commandsBeforeSentinel()
    {
        sentinel();
        auto commands = rig.receivedCommands();
        if (! commands.empty() && commands.back() == "44")
            commands.pop_back();
        return commands;
    }

    DevicePatch& editing() { return *rig.sw().getEditingPatch(); }

    static bool waitUntil (const std::function<bool()>& test, int timeoutMs = 5000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (! test())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }

    // Waits until the editing patch meets the test (looked at under the data lock).
    bool waitForEditing (const std::function<bool (const DevicePatch&)>& test, int timeoutMs = 5000)
    {
        return waitUntil (
            [&] {
                std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
                const auto* patch = rig.sw().getEditingPatch();
                return patch != nullptr && test (*patch);
            },
            timeoutMs);
    }

    bool waitForChanges (size_t count)
    {
        return waitUntil ([&] { return sentChanges (rig.device()).size() >= count; });
    }

    static std::function<bool (const DevicePatch&)> slotsAre (std::vector<uint32_t> ids)
    {
        return [ids] (const DevicePatch& p) { return p.slotEffectIds == ids; };
    }

    PatchMemoryRig rig;
};
} // namespace strumwell::test
