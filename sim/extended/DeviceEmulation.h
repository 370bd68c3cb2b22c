#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class SimulatedDevice;
class DeviceFileSystem;

// How the simulated device becomes another model: on "Reset Machine" it reads the "MODEL.VSP"
// it was sent (a text naming the model in a line "modelId=<hex>") and emulates that model; and
// when its effect-list file "FLST_SEQ.VT2" is unlinked after such a reset, the next "FFS Flush"
// rebuilds it as it was (an unlink at any other time leaves the device without its list). It
// counts its resets.
class DeviceEmulation
{
public:
    DeviceEmulation (SimulatedDevice& device, DeviceFileSystem& files);

    int resets() const;
    // The model the last reset took from "MODEL.VSP"; none when the file named none.
    std::optional<uint32_t> lastModelFile() const;

    static std::optional<uint32_t> modelIdOf (const std::vector<uint8_t>& modelFile);

private:
    void registerHandlers (SimulatedDevice& device);
    void reset();

    SimulatedDevice& device;
    DeviceFileSystem& files;
    mutable std::mutex lock;
    int resetCount = 0;
    std::optional<uint32_t> lastModel;
    bool restarted = false; // a reset since the last flush
    std::optional<std::vector<uint8_t>> unlinkedEffectList; // kept until the flush rebuilds it
};
