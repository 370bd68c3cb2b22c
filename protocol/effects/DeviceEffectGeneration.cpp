/*
 * Keeps the generation in one process-wide atomic, so threads can share it without a lock.
 */
#include "protocol/effects/DeviceEffectGeneration.h"

#include <atomic>

namespace
{
std::atomic<int> generationValue { 0 };
}

int DeviceEffectGeneration::get()
{
    return generationValue.load();
}

void DeviceEffectGeneration::set (int generation)
{
    generationValue = generation;
}
