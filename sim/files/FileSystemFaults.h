#pragma once

#include <cstdint>
#include <string>

// Fault switches of the simulated file system. Chunks count from 1 within one open file.
struct FileSystemFaults
{
    bool outOfSpaceAtOpen = false;  // a write's open is answered with -4
    int outOfSpaceAfterChunks = -1; // write chunks after this many are answered with -4 (-1: never)
    int errorChunk = 0;             // this write chunk is answered with errorStatus (0: none)
    int32_t errorStatus = -3;
    int damagedChunk = 0;           // this write chunk arrives damaged: its CRC fails (-100)
    int silentChunk = 0;            // this read or write chunk gets no answer, nor does the rest of
                                    // its transfer; the switch then turns itself off
    std::string onlyFile;           // the switches apply to this file only (empty: every file)
    bool once = false;              // the switches turn themselves off once a write fault fired
};
