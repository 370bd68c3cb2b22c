#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The one entry point of every fuzz target (libFuzzer's, and the replay program's).
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

// A property the target checks on every input: a failure aborts, so the fuzzer keeps the input.
inline void fuzzCheck (bool holds, const char* what)
{
    if (! holds)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
