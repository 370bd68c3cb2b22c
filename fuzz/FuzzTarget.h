#pragma once

#include <cstddef>
#include <cstdint>

// The one entry point of every fuzz target (libFuzzer's, and the replay program's).
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
