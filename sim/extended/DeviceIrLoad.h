#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class SimulatedDevice;
class DeviceIrSlots;
class DeviceFileStore;

// How the simulated device loads an IR: "Start IR Load" gets a status; "Analyze IR" (slot and
// a 9-byte name) turns an uploaded "SOURCE.WAV" into the slot's IR under that name, renames the
// slot, answers with a status and then reports its IR list by itself.
class DeviceIrLoad
{
public:
    DeviceIrLoad (SimulatedDevice& device, DeviceIrSlots& slots, DeviceFileStore& files);

    void setStartStatus (uint8_t status);
    // A status other than 0 changes nothing.
    void setAnalyzeStatus (uint8_t status);
    // Which form of the IR list the device reports after an analysis.
    void setAdvancedList (bool advanced);

    // The bytes the slot's IR was made from, when one was loaded.
    std::optional<std::vector<uint8_t>> irData (unsigned slot) const;
    int startCount() const;
    // The k-th "Analyze IR" from now (1: the next) answers with the status and changes nothing.
    void failAnalyzeNumber (int k, uint8_t status);
    // The slots of the analyses that succeeded, in order.
    std::vector<unsigned> analyzedSlots() const;

private:
    SimulatedDevice& device;
    DeviceIrSlots& slots;
    DeviceFileStore& files;
    mutable std::mutex lock;
    uint8_t startStatus = 0;
    uint8_t analyzeStatus = 0;
    bool advancedList = false;
    int starts = 0;
    int analyzesUntilFailure = 0;
    uint8_t failureStatus = 0;
    std::vector<unsigned> analyzed;
    std::map<unsigned, std::vector<uint8_t>> loaded;
};
