#pragma once

#include "online/ServerConnection.h"
#include "online/Utf8Text.h"

#include <cstddef>
#include <cstdint>

// A connection that is never started: its list parsers run on the fuzzer's thread, every
// address points at a closed port and the effect-list parser does not wait for module loads.
inline ServerConnection::Options unstartedOptions()
{
    ServerConnection::Options options;
    options.addresses = ServerAddresses::forHosts ("http://127.0.0.1:9/", "http://127.0.0.1:9");
    options.effectLoadWaitMs = 0;
    return options;
}

// Runs one list parser over the input as the fetch step hands it over (decoded UTF-8).
template <typename Parse>
void parseList (const uint8_t* data, size_t size, Parse parse)
{
    ServerConnection connection (unstartedOptions());
    const auto text = decodeUtf8Text (data, size);
    try
    {
        parse (connection, text);
    }
    catch (int) // the parsers' "no data"
    {
    }
}
