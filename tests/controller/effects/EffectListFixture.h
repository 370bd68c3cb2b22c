#pragma once

#include "controller/core/SW.h"
#include "controller/effects/DeviceEffectListEntry.h"
#include "sim/files/DeviceFileSystem.h"
#include "support/ControllerRig.h"
#include "support/EffectListBuilder.h"
#include "support/RecordingDelegate.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <vector>

namespace strumwell::test
{
// Records what RecordingDelegate does and the upgrade reports: "upgraded:" then "name old->new;"
// per effect.
class EffectDelegate : public RecordingDelegate
{
public:
    void effectsUpgraded (std::vector<UpgradedEffect> effects) override;
};

// A controller joined to the simulated device with its effect-list file, the fixture server's
// library when a test loads it, and helpers that read back what the device received.
class EffectListFixture : public ::testing::Test
{
protected:
    static constexpr const char* listName = "FLST_SEQ.VT2";
    static constexpr std::array<uint8_t, 4> trx5 { 0x6E, 0x00, 0x10, 0x00 };    // "svg" companions
    static constexpr std::array<uint8_t, 4> vx20ir { 0x6E, 0x00, 0x19, 0x00 };  // "VIC" companions
    static constexpr std::array<uint8_t, 4> unlisted { 0x6E, 0x00, 0x77, 0x00 }; // no server model

    explicit EffectListFixture (std::array<uint8_t, 4> deviceId = trx5);

    void SetUp() override;
    void TearDown() override;

    SW& sw() { return rig.controller(); }
    DeviceFileSystem& files() { return rig.device().getFileSystem(); }

    // The device's effect support (and its "Support VDL" reply taken in) and identity.
    void setEffectSupport (uint32_t generationBits, uint64_t mask, uint8_t level);
    void setPatchSupport (uint32_t generationBits, uint64_t mask, uint8_t level);
    void identify();
    // The fixture server's effect list, its modules loaded (and the ".VIC" files fetched).
    void loadLibrary();
    VdlEffect* libraryEffect (uint32_t modelId, const std::string& fileName);

    // A loaded registry record with its own local module file, for list edits without a server:
    // versionText is the version the server would list; the module's category text is
    // categoryTextOf (id).
    VdlEffect* makeEffect (const std::string& fileName, const std::string& versionText, uint32_t id,
                           CapabilityInfo capabilities);
    static std::string categoryTextOf (uint32_t id);
    static CapabilityInfo capability (uint32_t generationBits, uint64_t mask, uint8_t level);

    void putDeviceFile (const std::string& name, const juce::MemoryBlock& bytes);
    void putDeviceFile (const std::string& name, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> deviceFile (const std::string& name);
    // The list and a small module file for each name on the device, read into the controller
    // afresh, with the registry records given available again and no favourite; every device
    // effect must then be available. What the device received before is forgotten.
    void readListAfresh (const juce::MemoryBlock& list, const std::vector<std::string>& moduleFiles,
                         const std::vector<VdlEffect*>& records);
    static std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block);
    static std::vector<uint8_t> localFileBytes (const std::string& path);
    // The ids of the records of the device's list file, as the controller's parser reads them.
    std::vector<uint32_t> deviceListIds();

    // The file operations the device received, in order: "unlink NAME", "find NAME", "flush", "space".
    std::vector<std::string> fileOperations();
    std::vector<std::string> fileOperations (const std::string& kind);
    // Waits until no asynchronous list write is pending.
    bool waitForWrites (int timeoutMs = 10000);

    ControllerRig rig;
    EffectDelegate delegate;
    juce::File folder;
};
} // namespace strumwell::test
