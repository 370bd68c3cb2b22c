// Serves a fixture tree for manual runs of the program: fixture_server <folder> [port]
#include "support/FixtureServer.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: fixture_server <folder> [port]   (port 0 or none: the system picks one)\n";
        return 2;
    }
    if (! std::filesystem::is_directory (argv[1]))
    {
        std::cerr << "fixture_server: not a folder: " << argv[1] << "\n";
        return 2;
    }
    const int port = argc == 3 ? std::atoi (argv[2]) : 0;
    if (port < 0 || port > 65535)
    {
        std::cerr << "fixture_server: bad port: " << argv[2] << "\n";
        return 2;
    }

    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGINT);
    sigaddset (&signals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr); // the server's threads inherit the mask

    strumwell::test::FixtureServer server (argv[1], port);
    if (! server.isRunning())
    {
        std::cerr << "fixture_server: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::cout << "Serving " << argv[1] << " on " << server.origin() << "/" << std::endl;
    std::cout << "Run the program with STRUMWELL_SITE_URL=" << server.origin()
              << "/ STRUMWELL_ARCHIVE_URL=" << server.origin() << std::endl;

    // Each request as it comes ("GET /path"), so a run can check what was asked while it goes on.
    size_t printed = 0;
    const auto printNew = [&] {
        const auto lines = server.requestLog();
        for (; printed < lines.size(); ++printed)
            std::cout << lines[printed] << "\n";
        std::cout.flush();
    };
    const timespec tick { 0, 100 * 1000 * 1000 };
    while (sigtimedwait (&signals, nullptr, &tick) < 0)
        printNew();
    server.stop();
    printNew();
    return 0;
}
