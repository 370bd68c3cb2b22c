#pragma once

#include <cstdint>

// The state of the connection to the maker's server.
enum class ServerStatus : int32_t
{
    Unknown = 0,  // nothing is known yet
    Fetching = 1, // an online fetch is running
    Online = 2,   // the last online fetch fetched and parsed all five texts
    Offline = 3,  // the worker found the server unreachable
    Failed = 4    // the last online fetch failed; the cached texts were read instead
};
