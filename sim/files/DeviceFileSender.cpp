/*
 * Plays the sending side of a file transfer as a state machine that the editor's answers drive.
 * send stores the file, resets the record and puts out the open request; from then on
 * dataAnswerReceived and statusReceived look at the phase to choose the next message. A status
 * releases each write and a data answer confirms it, until the file is used up and the close goes
 * out. One mutex guards all of this state.
 */
#include "sim/files/DeviceFileSender.h"

#include "sim/DeviceCodec.h"
#include "sim/files/DeviceFileSystem.h"
#include "sim/files/FileSystemMessages.h"

#include "protocol/support/Constants.h"

#include <algorithm>

namespace
{
namespace fs = FileSystemMessages;

constexpr uint8_t M = manufacturerId;
constexpr size_t sentNameLength = 12;
} // namespace

DeviceFileSender::DeviceFileSender (SimulatedDevice& d) : device (d)
{
    registerHandlers (device);
}

void DeviceFileSender::registerHandlers (SimulatedDevice& d)
{
    d.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x04 }), [this] (const Request& r) { return dataAnswerReceived (r); });
    d.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x03 }), [this] (const Request& r) { return statusReceived (r); });
    d.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x2F }), [this] (const Request&) {
        std::lock_guard<std::mutex> guard (lock);
        ++updaterDone;
        ended.notify_all();
        return Replies {};
    });
}

bool DeviceFileSender::sendStored (const std::string& storedName, const std::string& sentName, size_t chunkSize)
{
    auto bytes = device.getFileSystem().store().read (storedName);
    if (! bytes.has_value())
        return false;
    send (sentName, std::move (*bytes), chunkSize);
    return true;
}

void DeviceFileSender::goSilentAfter (int writes)
{
    std::lock_guard<std::mutex> guard (lock);
    silentAfter = writes;
}

int DeviceFileSender::updaterDoneCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return updaterDone;
}

bool DeviceFileSender::waitForUpdaterDone (int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    // The count runs over the object's whole life and send does not reset it, so a second transfer
    // is awaited with 2. A count already reached returns at once.
    return ended.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return updaterDone >= count; });
}

void DeviceFileSender::send (const std::string& name, std::vector<uint8_t> bytes, size_t chunkSize)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        file = std::move (bytes);
        // A chunk size of 0 would never move sent forward, so at least one byte goes per write.
        chunk = std::max<size_t> (1, chunkSize);
        sent = 0;
        writesSent = 0;
        recorded = {};
        // The phase is set and the lock dropped before the request goes out, so an answer that
        // comes straight back finds the transfer ready.
        phase = Phase::opening;
    }
    std::vector<uint8_t> body { M, 0x00, 0x6E, 0x60, 0x20 };
    fs::appendGroups (body, 1);
    fs::appendGroups (body, 0);
    fs::appendName (body, name, sentNameLength);
    device.sendUnsolicited (SimulatedDevice::sysEx (body));
}

DeviceFileSender::Answers DeviceFileSender::answers() const
{
    std::lock_guard<std::mutex> guard (lock);
    return recorded;
}

bool DeviceFileSender::waitForEnd (int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    return ended.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return recorded.finalStatus.has_value(); });
}

juce::MidiMessage DeviceFileSender::nextWrite()
{
    // A 2000-byte file in chunks of 760 goes out as 760 bytes at offset 0, 760 at 760 and 480 at
    // 1520. An empty file still gets one write of length 0 before its close.
    const size_t n = std::min (chunk, file.size() - sent);
    const std::vector<uint8_t> raw (file.begin() + (long) sent, file.begin() + (long) (sent + n));
    std::vector<uint8_t> body { M, 0x00, 0x6E, 0x60, 0x23 };
    fs::appendGroups (body, (uint32_t) sent);
    fs::appendGroups (body, (uint32_t) n);
    for (auto b : DeviceCodec::pack (raw))
        body.push_back (b);
    sent += n;
    phase = Phase::written;
    return SimulatedDevice::sysEx (body);
}

DeviceFileSender::Replies DeviceFileSender::dataAnswerReceived (const Request& request)
{
    const auto& body = request.body;
    std::lock_guard<std::mutex> guard (lock);
    if (body.size() < 6)
        return {};
    if (phase == Phase::opening && body[5] == 0x20)
    {
        phase = Phase::acknowledged;
        return { fs::acknowledgement() };
    }
    if (phase == Phase::written && body[5] == 0x23)
    {
        recorded.lengths.push_back (fs::readGroups (body, 10));
        if (sent < file.size())
        {
            phase = Phase::acknowledged;
            return { fs::acknowledgement() };
        }
        phase = Phase::closing;
        std::vector<uint8_t> close { M, 0x00, 0x6E, 0x60, 0x21 };
        fs::appendGroups (close, 1);
        return { SimulatedDevice::sysEx (close) };
    }
    return {};
}

DeviceFileSender::Replies DeviceFileSender::statusReceived (const Request& request)
{
    const auto status = (int32_t) fs::readGroups (request.body, 5);
    std::lock_guard<std::mutex> guard (lock);
    // Noted in any phase: a status that refuses the open lands here while the phase stays opening,
    // so finalStatus stays empty and waitForEnd runs into its limit.
    recorded.statuses.push_back (status);
    if (phase == Phase::acknowledged)
    {
        // With silentAfter 2, the first two statuses release writes and the third gets nothing; 0
        // stops before the first write.
        if (silentAfter >= 0 && writesSent >= silentAfter)
        {
            phase = Phase::idle; // fallen silent: the rest of the transfer never comes
            return {};
        }
        ++writesSent;
        return { nextWrite() };
    }
    if (phase == Phase::closing)
    {
        phase = Phase::idle;
        recorded.finalStatus = status;
        ended.notify_all();
    }
    return {};
}
