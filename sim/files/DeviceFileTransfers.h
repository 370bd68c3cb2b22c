#pragma once

#include "sim/SimulatedDevice.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class DeviceFileSystem;

// Files the editor opens on the simulated device: "FFS Read" (open with a descriptor, chunks of
// up to 760 bytes, each announced and sent on the next acknowledgement with its CRC) and "FFS
// Write" (open with a name, packed chunks checked against their CRC with the device's own codec,
// the file stored at the close, also when a chunk failed, as a device that ran out of space keeps
// what it wrote).
class DeviceFileTransfers
{
public:
    static constexpr uint32_t maxChunk = 760;

    DeviceFileTransfers (SimulatedDevice& device, DeviceFileSystem& fileSystem);

    size_t openCount() const;

private:
    using Replies = SimulatedDevice::Replies;
    using Request = SimulatedDevice::Request;

    struct OpenFile
    {
        std::string name;
        bool writing = false;
        std::vector<uint8_t> bytes;
        size_t position = 0;   // read
        uint32_t reserved = 0; // write: space taken for the bytes so far
        int chunks = 0;
        bool silent = false;
    };

    void registerHandlers (SimulatedDevice& device);
    Replies open (const Request& request);
    Replies read (const Request& request);
    Replies write (const Request& request);
    Replies close (const Request& request);
    // The open file a chunk message names; counts the chunk and applies the silence switch.
    OpenFile* chunkTarget (uint32_t handle, bool writing, bool& silent);
    Replies writeChunk (OpenFile& file, const std::vector<uint8_t>& body);

    DeviceFileSystem& fileSystem;

    // Touched by the device's thread; the lock is for tests that look.
    mutable std::mutex lock;
    std::map<uint32_t, OpenFile> handles;
    uint32_t nextHandle = 0x101;
    uint32_t lastWriteHandle = 0;
};
