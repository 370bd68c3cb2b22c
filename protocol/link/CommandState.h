#pragma once

// The outcome of one run of a command.
enum class CommandState : int
{
    Idle = 0,
    Processing = 1,
    Completed = 2,
    Timeout = 3,
    Error = 4
};
