#pragma once

#include "protocol/CommandOutcome.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The parameters of one run of a command. Copies share the outcome; the queue gives every
// enqueued request an outcome of its own.
struct CommandRequest
{
    int64_t id = 0;
    int32_t argument = 0;
    uint32_t timeoutMs = 5000;
    std::string text;
    // Shared, so a caller that timed out cannot leave the queue reading freed memory.
    std::shared_ptr<juce::MemoryBlock> data;
    std::vector<uint8_t> payload;
    std::array<uint8_t, 10> params {};
    bool resetWork = true;
    bool noCoalesce = false;
    std::shared_ptr<CommandOutcome> outcome = std::make_shared<CommandOutcome>();
};
