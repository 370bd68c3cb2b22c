#include "MemoryProbe.h"

#include "BenchFigures.h"

#include "protocol/DevicePatch.h"
#include "protocol/PatchBlock.h"
#include "support/PatchBlockBuilder.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

using strumwell::test::EdtbRecord;
using strumwell::test::PatchBlockBuilder;

namespace
{
constexpr const char* probeArgument = "--memory-probe=";

const char* nameOf (MemoryProbe::Work work)
{
    return work == MemoryProbe::Work::parseBlocks ? "parse" : "build";
}

// A full patch: nine slots, comments in both languages, the effect table and the patch words.
juce::MemoryBlock makeBlock (int index)
{
    std::vector<uint32_t> ids;
    std::vector<EdtbRecord> records;
    for (uint32_t slot = 0; slot < 9; ++slot)
    {
        const uint32_t id = ((slot + 1) << 24) | (uint32_t) (0x10 + index % 50);
        ids.push_back (id);
        EdtbRecord record { true, id, {} };
        for (size_t p = 0; p < record.params.size(); ++p)
            record.params[p] = (uint32_t) ((index + (int) p) % 200);
        records.push_back (record);
    }
    return PatchBlockBuilder()
        .generation (3)
        .name ("Patch " + std::to_string (index))
        .slots (ids)
        .text ("TXE1", "Patch number " + std::to_string (index) + " with a comment of ordinary length")
        .text ("TXJ1", "\x83\x4A\x83\x5E")
        .effectTable (records)
        .patchWords ("PRM2", { 1, 2, 3, 4, 5, 6, 7, 120 })
        .build();
}
} // namespace

bool MemoryProbe::isProbe (int argc, char** argv)
{
    return argc == 2 && std::strncmp (argv[1], probeArgument, std::strlen (probeArgument)) == 0;
}

int MemoryProbe::runProbe (int, char** argv)
{
    const bool parse = std::strcmp (argv[1] + std::strlen (probeArgument), nameOf (Work::parseBlocks)) == 0;

    std::vector<juce::MemoryBlock> blocks;
    for (int i = 0; i < BenchFigures::patchBlocks; ++i)
        blocks.push_back (makeBlock (i));

    std::vector<DevicePatch> patches ((size_t) BenchFigures::patchBlocks);
    if (parse)
        for (size_t i = 0; i < blocks.size(); ++i)
            if (! parsePatch (blocks[i], patches[i]))
                return 2;
    return 0;
}

double MemoryProbe::measure (const std::string& program, Work work)
{
    const std::string argument = std::string (probeArgument) + nameOf (work);
    const pid_t child = fork();
    if (child < 0)
        return -1.0;
    if (child == 0)
    {
        execl (program.c_str(), program.c_str(), argument.c_str(), (char*) nullptr);
        _exit (127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4 (child, &status, 0, &usage) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return -1.0;
    return (double) usage.ru_maxrss / 1024.0; // ru_maxrss is in KiB on Linux
}
