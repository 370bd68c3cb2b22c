// Downloaded archives (effect modules, icons, firmware, model data), unpacked from a local file
// into a folder and into a single file. Nothing may land outside its destination.
#include "FuzzTarget.h"
#include "online/ServerConnection.h"

#include <stdexcept>
#include <unistd.h>

namespace
{
// Folders of this process's own, removed at exit.
struct Scratch
{
    Scratch()
    {
        root.createDirectory();
        ServerConnection::Options options;
        options.addresses = ServerAddresses::forHosts ("http://127.0.0.1:9/", "http://127.0.0.1:9");
        connection = std::make_unique<ServerConnection> (options);
    }
    ~Scratch()
    {
        connection.reset();
        root.deleteRecursively();
    }

    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("strumwell-fuzz-unzip-" + juce::String ((int) getpid()));
    std::unique_ptr<ServerConnection> connection;
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

void unzip (const juce::File& archive, const juce::File& destination, bool intoFolder, bool apart = false)
{
    try
    {
        const auto folders = apart ? ServerConnection::ArchiveFolders::keepApart : ServerConnection::ArchiveFolders::flatten;
        const auto written = scratch().connection->UnpackArchive (archive, destination.getFullPathName().toStdString(),
                                                                  "fuzz.zip", folders).written;
        for (const auto& path : written)
        {
            const juce::File file (path);
            // Kept apart, each lands in a numbered sub-folder of the destination.
            const auto folder = apart ? file.getParentDirectory().getParentDirectory() : file.getParentDirectory();
            fuzzCheck (intoFolder ? folder == destination : file == destination, "an entry lands in its destination");
            fuzzCheck (! apart || file.getParentDirectory().getFileName().containsOnly ("0123456789"),
                       "a sub-folder is named by its number");
            fuzzCheck (file.existsAsFile(), "a written entry exists");
        }
    }
    catch (const std::runtime_error&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& s = scratch();
    const auto archive = s.root.getChildFile ("input.zip");
    if (size == 0 || ! archive.replaceWithData (data, size))
        return 0;

    const auto folder = s.root.getChildFile ("out");
    folder.deleteRecursively();
    folder.createDirectory();
    unzip (archive, folder, true);
    // Nothing beside the folder but the archive: no entry escaped upwards.
    fuzzCheck (s.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 2,
               "nothing lands beside the destination folder");

    unzip (archive, folder.getChildFile ("MODULE.VD2"), false);

    folder.deleteRecursively();
    folder.createDirectory();
    unzip (archive, folder, true, true);
    fuzzCheck (s.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 2,
               "nothing lands beside the destination folder, folders kept apart");
    return 0;
}
