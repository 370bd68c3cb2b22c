// Runs a fuzz target over every file of the folders given on the command line, so the inputs
// that once found a fault keep being checked by the ordinary test run.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "FuzzTarget.h"

int main (int argc, char** argv)
{
    int replayed = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path folder (argv[i]);
        if (! std::filesystem::is_directory (folder))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator (folder))
        {
            if (! entry.is_regular_file())
                continue;
            std::ifstream in (entry.path(), std::ios::binary);
            const std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput (bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::printf ("replayed %d inputs\n", replayed);
    return 0;
}
