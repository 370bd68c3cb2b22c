/*
 * Measures peak memory by running the program again as a child, so that the caller's own
 * allocations stay out of the figure. measure() forks, executes the program with a probe argument
 * and reads the child's standard output through a pipe. In the child, isProbe() recognises the
 * argument and runProbe() makes the same blocks and modules in either mode, parses them only in
 * the parse mode, and prints the kernel's peak figure. The mode's name is shared by both ends
 * through nameOf().
 */
#include "MemoryProbe.h"

#include "BenchFigures.h"

#include "protocol/patch/DevicePatch.h"
#include "protocol/patch/PatchBlock.h"
#include "online/VdlFileReader.h"
#include "support/PatchBlockBuilder.h"
#include "support/VdlModuleWriter.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using strumwell::test::EdtbRecord;
using strumwell::test::PatchBlockBuilder;
using strumwell::test::VdlModuleDefinition;
using strumwell::test::VdlModuleWriter;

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
        // The slot goes in the top byte and a number from 0x10 to 0x41 in the low one: slot 0 of
        // patch 7 gets 0x01000017. Patches 50 apart share their ids.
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

// A module with a 64 x 32 picture, ten parameters and descriptions in both languages.
juce::MemoryBlock makeModule (int index)
{
    VdlModuleDefinition module;
    // The top byte runs through 1 to 20 and matches the category text: module 25 gets 0x06000029
    // and "CAT6".
    module.id = (uint32_t) ((1 + index % 20) << 24) | (uint32_t) (0x10 + index);
    module.name = "FX" + std::to_string (index);
    module.categoryText = "CAT" + std::to_string (1 + index % 20);
    module.picture = VdlModuleWriter::drawnPicture ("ring", 64, 32);
    VdlModuleDefinition::Language english, japanese;
    english.description = "An effect of ordinary length, number " + std::to_string (index);
    japanese.description = "\xe3\x82\xab\xe3\x82\xbf";
    for (int p = 0; p < 10; ++p)
    {
        english.params.push_back ({ "Param" + std::to_string (p), "What the knob does", p % 2 == 0, p == 0 });
        japanese.params.push_back ({ "P" + std::to_string (p), "\xe3\x83\x8e\xe3\x83\x96", false, false });
    }
    module.english = english;
    module.japanese = japanese;
    return VdlModuleWriter::write (module);
}
} // namespace

bool MemoryProbe::isProbe (int argc, char** argv)
{
    // Only the prefix is compared; which mode follows it is left to runProbe().
    return argc == 2 && std::strncmp (argv[1], probeArgument, std::strlen (probeArgument)) == 0;
}

int MemoryProbe::runProbe (int, char** argv)
{
    // Relies on isProbe() having accepted the arguments, as it steps over the prefix unchecked.
    // Anything but "parse" after it means build only.
    const bool parse = std::strcmp (argv[1] + std::strlen (probeArgument), nameOf (Work::parseBlocks)) == 0;

    std::vector<juce::MemoryBlock> blocks;
    for (int i = 0; i < BenchFigures::patchBlocks; ++i)
        blocks.push_back (makeBlock (i));

    std::vector<juce::MemoryBlock> modules;
    for (int i = 0; i < BenchFigures::effectModules; ++i)
        modules.push_back (makeModule (i));

    // Made in both modes, so the empty patch records weigh on the reference too. Both lists live
    // until the return, which keeps every parsed record in memory together and therefore in the
    // peak.
    std::vector<DevicePatch> patches ((size_t) BenchFigures::patchBlocks);
    std::vector<std::unique_ptr<VdlEffect>> effects;
    if (parse)
    {
        for (size_t i = 0; i < blocks.size(); ++i)
            if (! parsePatch (blocks[i], patches[i]))
                return 2;
        for (const auto& module : modules)
        {
            effects.push_back (std::make_unique<VdlEffect>());
            try
            {
                VdlFileReader::parse (module, *effects.back(), true);
            }
            catch (const std::exception&)
            {
                return 3;
            }
        }
    }
    // The peak of this image alone: the exit's resource use would also count the memory of the
    // process that forked this one before it ran this program.
    std::ifstream status ("/proc/self/status");
    // The text after the label is printed as it stands, with its leading blanks and the unit;
    // atof() in measure() skips the former and stops at the latter.
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmHWM:", 0) == 0)
            std::printf ("%s\n", line.c_str() + 6);
    std::fflush (stdout);
    return 0;
}

double MemoryProbe::measure (const std::string& program, Work work)
{
    const std::string argument = std::string (probeArgument) + nameOf (work);
    int out[2];
    if (pipe (out) != 0)
        return -1.0;
    const pid_t child = fork();
    if (child < 0)
    {
        close (out[0]);
        close (out[1]);
        return -1.0;
    }
    if (child == 0)
    {
        dup2 (out[1], STDOUT_FILENO);
        close (out[0]);
        close (out[1]);
        // Returns only when the program could not be started. _exit() then leaves without running
        // the exit handlers or flushing the stdio buffers copied from the parent.
        execl (program.c_str(), program.c_str(), argument.c_str(), (char*) nullptr);
        _exit (127);
    }
    // The parent must drop its write end, or the read loop below would never see the end of the
    // pipe.
    close (out[1]);
    std::string report;
    char buffer[128];
    // Drained before waitpid(), so the child cannot block on a full pipe while the parent waits
    // for it to exit.
    for (ssize_t n; (n = read (out[0], buffer, sizeof (buffer))) > 0;)
        report.append (buffer, (size_t) n);
    close (out[0]);
    int status = 0;
    // Covers a child killed by a signal, a failed parse (2 or 3) and a failed start (127).
    if (waitpid (child, &status, 0) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return -1.0;
    // "VmHWM" in KiB, as the child read it of itself.
    const double kib = std::atof (report.c_str());
    // 51200 KiB becomes 50.0 MiB. An empty report reads as zero and so counts as a failure.
    return kib > 0.0 ? kib / 1024.0 : -1.0;
}
