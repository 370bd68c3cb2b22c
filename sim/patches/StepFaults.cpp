/*
 * Keeps faults in one map under a mutex, a step-wide fault being the entry with slot -1, and hands
 * out copies that a later clear cannot invalidate.
 */
#include "sim/patches/StepFaults.h"

void StepFaults::set (Step step, Fault fault, int slot)
{
    std::lock_guard<std::mutex> guard (lock);
    faults[{ step, slot }] = fault;
}

StepFaults::Fault StepFaults::find (Step step, int slot) const
{
    std::lock_guard<std::mutex> guard (lock);
    auto it = faults.find ({ step, slot });
    if (it == faults.end())
        it = faults.find ({ step, anySlot });
    return it != faults.end() ? it->second : Fault {};
}

void StepFaults::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    faults.clear();
}
