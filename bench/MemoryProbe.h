#pragma once

#include <string>

// Peak resident memory of a child process (this program run again with a probe argument) that
// parses patch blocks and effect modules, or only builds them (the reference).
class MemoryProbe
{
public:
    enum class Work
    {
        buildBlocks, // make the blocks and modules as the device and the server send them
        parseBlocks  // the same, then parse every one into a kept record
    };

    static bool isProbe (int argc, char** argv);
    static int runProbe (int argc, char** argv);

    // The child's peak resident memory in MiB; negative when it could not be run.
    static double measure (const std::string& program, Work work);
};
