#pragma once

#include "protocol/link/CommandOutcome.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The parameters of one run of a command. Copies share the outcome; the queue gives a request
// whose outcome is missing or already fulfilled a fresh one, so every run reports its own.
struct CommandRequest
{
    int64_t id = 0;
    int32_t argument = 0;
    uint32_t timeoutMs = 5000;
    std::string text;
    // Shared, so a caller that timed out cannot leave the queue reading freed memory. The command
    // holds it (as its own request's data) for the run only: its handler reads it there.
    std::shared_ptr<juce::MemoryBlock> data;
    std::vector<uint8_t> payload;
    std::array<uint8_t, 10> params {};
    bool resetWork = true;
    bool noCoalesce = false;
    // What the request edits (a unit, a parameter); neighbouring requests of one id are only
    // coalesced when their targets are equal, so edits of different targets are never dropped.
    std::optional<int64_t> targetKey;
    // The command's caller fields for this run, taken when the run starts (under the queue's
    // lock): writing them into the registered command from the caller's thread would race the
    // worker. Unset: the command keeps what it holds.
    std::optional<bool> callerFlag;
    std::optional<int32_t> callerNumber;
    // A queued edit's own unit, module, parameter index and valid flag (its value is the
    // argument); the run copies them into its work fields, so it never reads another caller's.
    std::optional<std::array<uint8_t, 4>> edit;
    std::shared_ptr<CommandOutcome> outcome = std::make_shared<CommandOutcome>();
};
