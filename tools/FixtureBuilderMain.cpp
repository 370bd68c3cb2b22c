// Writes the fixture server's tree: fixture_builder <definitions folder> <output folder> [stamp file]
#include "FixtureBuilder.h"

#include <iostream>

// Exits with 0 on success, 1 when building or writing the stamp fails, and 2 on a wrong argument
// count.
int main (int argc, char** argv)
{
    if (argc < 3 || argc > 4)
    {
        std::cerr << "usage: fixture_builder <definitions folder> <output folder> [stamp file]\n";
        return 2;
    }
    // juce::File wants absolute paths; an argument that is already absolute passes through
    // unchanged.
    const auto absolute = [] (const char* path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };
    FixtureBuilder builder (absolute (argv[1]), absolute (argv[2]));
    if (const auto error = builder.build(); error.isNotEmpty())
    {
        std::cerr << "fixture_builder: " << error << "\n";
        return 1;
    }
    // Written only after a successful build, so a new stamp stands for a finished tree.
    if (argc == 4 && ! absolute (argv[3]).replaceWithText ("built\n"))
    {
        std::cerr << "fixture_builder: cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
