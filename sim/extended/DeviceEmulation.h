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
// after its effect-list file "FLST_SEQ.VT2" was unlinked, the next "FFS Flush" rebuilds it as
// it was. It counts its resets.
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
    std::optional<std::vector<uint8_t>> unlinkedEffectList; // kept until the flush rebuilds it
};
