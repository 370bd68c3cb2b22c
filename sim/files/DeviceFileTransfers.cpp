/*
 * Runs the open, read, write and close messages on files kept by handle. open puts an OpenFile in
 * the map, read and write find it through chunkTarget, and close takes it out. Reads serve a copy
 * taken at open; writes gather bytes that reach the store only at close. Each handler first clears
 * the acknowledgement queue, and a successful open or chunk fills it for the editor's next step.
 * The lock here is held while the file system's and the store's locks are taken, so that order
 * must be kept.
 */
#include "sim/files/DeviceFileTransfers.h"

#include "sim/DeviceCodec.h"
#include "sim/files/DeviceFileSystem.h"
#include "sim/files/FileSystemMessages.h"

#include <algorithm>

namespace
{
namespace fs = FileSystemMessages;

constexpr int32_t badParameter = -2;
constexpr int32_t outOfSpace = -4;
constexpr int32_t invalidFormat = -5;
constexpr int32_t fileNotFound = -6;
constexpr int32_t crcError = -100;

constexpr uint8_t readMode = 2;
constexpr uint8_t writeMode = 1;
constexpr size_t nameAt = 15; // after the mode byte and nine zero bytes

// One extra byte for each group of up to seven: 7 bytes take 8, 8 take 10 and 760 take 869.
size_t packedSize (size_t n)
{
    return n + (n + 6) / 7;
}
} // namespace

DeviceFileTransfers::DeviceFileTransfers (SimulatedDevice& device, DeviceFileSystem& owner) : fileSystem (owner)
{
    registerHandlers (device);
}

size_t DeviceFileTransfers::openCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return handles.size();
}

void DeviceFileTransfers::registerHandlers (SimulatedDevice& device)
{
    device.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x20 }), [this] (const Request& r) { return open (r); });
    device.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x22 }), [this] (const Request& r) { return read (r); });
    device.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x23 }), [this] (const Request& r) { return write (r); });
    device.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x21 }), [this] (const Request& r) { return close (r); });
}

DeviceFileTransfers::Replies DeviceFileTransfers::open (const Request& request)
{
    fileSystem.forgetAcknowledgement();
    const auto& body = request.body;
    if (body.size() < nameAt + 1)
        return { fs::status (invalidFormat) };
    const uint8_t mode = body[5];
    const auto name = fs::readName (body, nameAt, DeviceFileStore::maxNameLength);

    OpenFile file;
    file.name = name;
    if (mode == readMode)
    {
        auto bytes = fileSystem.store().read (name);
        if (! bytes.has_value())
            return { fs::status (fileNotFound) };
        file.bytes = std::move (*bytes);
    }
    else if (mode == writeMode)
    {
        if (name.empty())
            return { fs::status (badParameter) };
        if (fileSystem.faultsFor (name).outOfSpaceAtOpen)
        {
            fileSystem.writeFaultFired();
            return { fs::status (outOfSpace) };
        }
        file.writing = true;
    }
    else
        return { fs::status (badParameter) };

    uint32_t handle = 0;
    {
        std::lock_guard<std::mutex> guard (lock);
        handle = nextHandle++;
        if (file.writing)
            lastWriteHandle = handle;
        handles[handle] = std::move (file);
    }
    std::vector<uint8_t> data;
    fs::appendGroups (data, handle);
    fileSystem.answerAcknowledgements ({ { fs::status (0) } });
    return { fs::dataAnswer (0x20, data) };
}

DeviceFileTransfers::OpenFile* DeviceFileTransfers::chunkTarget (uint32_t handle, bool writing, bool& silent)
{
    silent = false;
    // The caller must hold the lock, and may use the pointer only while it does. A handle opened
    // for the other direction counts as unknown.
    auto it = handles.find (handle);
    if (it == handles.end() || it->second.writing != writing)
        return nullptr;
    auto& file = it->second;
    // Counted from 1 and before the content is checked, so a rejected chunk moves the number on
    // too, and a silentChunk of 0 matches none.
    ++file.chunks;
    if (! file.silent && fileSystem.faultsFor (file.name).silentChunk == file.chunks)
    {
        file.silent = true;
        fileSystem.silenceFired();
    }
    silent = file.silent;
    return &file;
}

DeviceFileTransfers::Replies DeviceFileTransfers::read (const Request& request)
{
    fileSystem.forgetAcknowledgement();
    const auto& body = request.body;
    if (body.size() < 15)
        return { fs::status (invalidFormat) };

    std::lock_guard<std::mutex> guard (lock);
    bool silent = false;
    auto* file = chunkTarget (fs::readGroups (body, 5), false, silent);
    if (silent)
        return {};
    if (file == nullptr)
        return { fs::status (badParameter) };

    const auto asked = std::min (fs::readGroups (body, 10), maxChunk);
    // The position never passes the end, so the subtraction cannot wrap. A 2000-byte file read in
    // full chunks gives 760, 760, 480 and then 0.
    const auto n = std::min<size_t> (asked, file->bytes.size() - file->position);
    const std::vector<uint8_t> chunk (file->bytes.begin() + (long) file->position,
                                      file->bytes.begin() + (long) (file->position + n));
    // Moves on as soon as the chunk is prepared, so asking again gives the next bytes, not the
    // same ones.
    file->position += n;

    std::vector<uint8_t> announcement;
    fs::appendGroups (announcement, (uint32_t) n);
    auto data = DeviceCodec::pack (chunk);
    fs::appendGroups (data, DeviceCodec::crc (chunk));
    // The announced length goes out now, the packed data with its CRC on the first acknowledgement
    // and the status on the second.
    fileSystem.answerAcknowledgements ({ { fs::dataAnswer (0x22, data) }, { fs::status (0) } });
    return { fs::dataAnswer (0x22, announcement) };
}

DeviceFileTransfers::Replies DeviceFileTransfers::write (const Request& request)
{
    fileSystem.forgetAcknowledgement();
    const auto& body = request.body;

    std::lock_guard<std::mutex> guard (lock);
    // A write without data names no handle: it goes to the file opened last.
    const uint32_t handle = body.size() > 5 ? fs::readGroups (body, 5) : lastWriteHandle;
    bool silent = false;
    auto* file = chunkTarget (handle, true, silent);
    if (silent)
        return {};
    if (file == nullptr)
        return { fs::status (badParameter) };
    if (body.size() == 5)
    {
        fileSystem.answerAcknowledgements ({ { fs::status (0) } });
        return { fs::dataAnswer (0x23, std::vector<uint8_t> (5, 0)) };
    }
    return writeChunk (*file, body);
}

DeviceFileTransfers::Replies DeviceFileTransfers::writeChunk (OpenFile& file, const std::vector<uint8_t>& body)
{
    if (body.size() < 15)
        return { fs::status (invalidFormat) };
    const uint32_t n = fs::readGroups (body, 10);
    if (n > maxChunk)
        return { fs::status (-101) };
    const size_t packed = packedSize (n);
    // Handle and length end at 15 and the CRC takes the last five bytes, so 760 bytes need a body
    // of exactly 889. The match keeps the slices below inside the body.
    if (body.size() != 15 + packed + 5)
        return { fs::status (invalidFormat) };

    auto raw = DeviceCodec::unpack (std::vector<uint8_t> (body.begin() + 15, body.begin() + 15 + (long) packed));
    const auto faults = fileSystem.faultsFor (file.name);
    const bool damaged = faults.damagedChunk == file.chunks && ! raw.empty();
    // Flipping one bit after unpacking makes the CRC check below fail as it would for a real
    // error; 760 bytes change at index 380.
    if (damaged)
        raw[raw.size() / 2] ^= 0x01;
    auto fault = [this] (int32_t status) {
        fileSystem.writeFaultFired();
        return Replies { fs::status (status) };
    };
    // Only damage made here goes through fault and so uses up a one-time set; a chunk that arrived
    // bad leaves the switches on.
    if (raw.size() != n || DeviceCodec::crc (raw) != fs::readGroups (body, 15 + packed))
        return damaged ? fault (crcError) : Replies { fs::status (crcError) };
    if (faults.errorChunk == file.chunks)
        return fault (faults.errorStatus);
    // With 2, chunks 1 and 2 pass and the third fails; 0 fails the first and a negative value
    // turns this off.
    if (faults.outOfSpaceAfterChunks >= 0 && file.chunks > faults.outOfSpaceAfterChunks)
        return fault (outOfSpace);
    // Last of the checks, so a refused chunk holds no space.
    if (! fileSystem.store().reserve (n))
        return { fs::status (outOfSpace) };

    file.reserved += n;
    file.bytes.insert (file.bytes.end(), raw.begin(), raw.end());
    std::vector<uint8_t> data;
    fs::appendGroups (data, n);
    fileSystem.answerAcknowledgements ({ { fs::status (0) } });
    return { fs::dataAnswer (0x23, data) };
}

DeviceFileTransfers::Replies DeviceFileTransfers::close (const Request& request)
{
    fileSystem.forgetAcknowledgement();
    if (request.body.size() < 10)
        return { fs::status (invalidFormat) };

    std::lock_guard<std::mutex> guard (lock);
    auto it = handles.find (fs::readGroups (request.body, 5));
    if (it == handles.end())
        return { fs::status (badParameter) };
    auto file = std::move (it->second);
    handles.erase (it);
    if (file.silent)
    {
        fileSystem.store().release (file.reserved);
        return {};
    }
    // The stored listener runs inside this call with the lock held, so it must not call openCount,
    // which takes the same lock. A write closed without chunks stores an empty file.
    if (file.writing)
        fileSystem.store().store (file.name, std::move (file.bytes), file.reserved);
    return { fs::status (0) };
}
