#pragma once

#include <cstdint>
#include <vector>

// One row of the controller's command table: how to build and register one device command.
// Template numbers index sysExTemplates.
struct CommandTableEntry
{
    enum class Kind
    {
        RequestReply, // one request template, one reply template
        RequestOnly,  // one request template, no reply
        Lists         // a vector of request templates and a vector of reply templates
    };

    enum class Handler
    {
        None,
        General,
        FileSystem,
        Effect,
        Patch,
        Extended
    };

    const char* name;
    int64_t id;
    Kind kind;
    bool listener; // registered as a listener for messages the device sends by itself
    Handler handler;
    std::vector<int> requests;
    std::vector<int> replies;
    int32_t fallbackReplyIndex = -1;
    bool noReply = false;         // set although reply templates exist
    bool stepwiseCleared = false; // cleared although reply templates exist
};
