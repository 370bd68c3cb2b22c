#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

// Fault switches of the patch and effect exchanges, by step and, where the step names a patch
// slot, by slot: answer with a status instead, send nothing, or send a wrong CRC.
class StepFaults
{
public:
    enum class Step
    {
        PatchInfo,
        PatchLoad,
        PatchData,    // a patch the program sends ("Patch Write", "Write Only", "Import Clipboard")
        EditDump,     // "FX Edit Patch Dump" and the edit buffer sent on cue or after a change
        Selection,
        PatchSave,
        PatchDelete,
        PatchDump,    // sent on cue
        ParamChange,
        ProductInfo,
        ParamInfo,
        GlobalData,
        DisplayParam,
    };

    static constexpr int anySlot = -1;

    struct Fault
    {
        std::optional<uint8_t> status;
        bool drop = false;
        bool corruptCrc = false;
    };

    void set (Step step, Fault fault, int slot = anySlot);
    // The slot's own fault, else the step's; none when neither is set.
    Fault find (Step step, int slot = anySlot) const;
    void clear();

private:
    mutable std::mutex lock;
    std::map<std::pair<Step, int>, Fault> faults;
};
