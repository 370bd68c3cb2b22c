/*
 * Answers questions about the stored files and holds what the editor's acknowledgements will get.
 * Steps that answer with data leave what follows in a queue, from which the 0x05 handler takes one
 * entry per acknowledgement. The transfers fill the same queue and ask here for the fault switches
 * by file name. The queue and the switches share one mutex; the files have their own lock in the
 * store.
 */
#include "sim/files/DeviceFileSystem.h"

#include "sim/DeviceCodec.h"
#include "sim/files/FileSystemMessages.h"

#include <iterator>

namespace
{
namespace fs = FileSystemMessages;

constexpr int32_t fileNotFound = -6;
} // namespace

// The files, the mutex, the switches and the queue are declared before openFiles and outgoing, so
// they exist when those two register handlers that use them.
DeviceFileSystem::DeviceFileSystem (SimulatedDevice& device) : openFiles (device, *this), outgoing (device)
{
    registerHandlers (device);
}

FileSystemFaults DeviceFileSystem::getFaults() const
{
    std::lock_guard<std::mutex> guard (lock);
    return faults;
}

void DeviceFileSystem::setFaults (const FileSystemFaults& newFaults)
{
    std::lock_guard<std::mutex> guard (lock);
    faults = newFaults;
}

FileSystemFaults DeviceFileSystem::faultsFor (const std::string& name) const
{
    std::lock_guard<std::mutex> guard (lock);
    // With no file named the switches apply to every file; with one named, other files get a
    // default set, so callers need not check the name.
    return faults.onlyFile.empty() || faults.onlyFile == name ? faults : FileSystemFaults {};
}

void DeviceFileSystem::writeFaultFired()
{
    std::lock_guard<std::mutex> guard (lock);
    // Without once the switches stay on and can fire again; with it the whole set goes, the file
    // name included.
    if (faults.once)
        faults = {};
}

void DeviceFileSystem::silenceFired()
{
    std::lock_guard<std::mutex> guard (lock);
    // Only this switch is cleared, whatever once says. The open file remembers its own silence, so
    // later chunks on its handle stay unanswered while a retry under a new handle is answered.
    faults.silentChunk = 0;
}

void DeviceFileSystem::answerAcknowledgements (std::vector<Replies> inOrder)
{
    std::lock_guard<std::mutex> guard (lock);
    // Replaces what is queued instead of adding to it, so answers left from a step the editor
    // abandoned cannot reach the next one.
    acknowledgementAnswers.assign (std::make_move_iterator (inOrder.begin()), std::make_move_iterator (inOrder.end()));
}

void DeviceFileSystem::forgetAcknowledgement()
{
    std::lock_guard<std::mutex> guard (lock);
    acknowledgementAnswers.clear();
}

DeviceFileSystem::Replies DeviceFileSystem::withStatusAfterAcknowledgement (juce::MidiMessage answer)
{
    answerAcknowledgements ({ { fs::status (0) } });
    return { std::move (answer) };
}

void DeviceFileSystem::registerHandlers (SimulatedDevice& device)
{
    using Request = SimulatedDevice::Request;

    device.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x11 }), [this] (const Request&) {
        std::vector<uint8_t> data;
        for (auto value : files.figures().info)
            for (auto b : DeviceCodec::toGroups (value, 2))
                data.push_back (b);
        return withStatusAfterAcknowledgement (fs::dataAnswer (0x11, data));
    });
    device.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x02 }), [this] (const Request&) {
        std::vector<uint8_t> data (4, 0); // positions 10-13: not read by the editor
        for (auto value : files.figures().descriptor)
            fs::appendGroups (data, value);
        return withStatusAfterAcknowledgement (fs::dataAnswer (0x02, data));
    });
    device.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x29 }), [this] (const Request&) {
        std::vector<uint8_t> data;
        const auto shown = files.figures();
        // Set figures change only this report; reserve still goes by the real total and use.
        fs::appendGroups (data, shown.reportedTotal.value_or (files.totalSpace()));
        fs::appendGroups (data, shown.reportedFree.value_or (files.freeSpace()));
        return withStatusAfterAcknowledgement (fs::dataAnswer (0x29, data));
    });
    device.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x25 }), [this] (const Request& r) { return find (r); });
    device.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x27 }), [] (const Request&) {
        return Replies { fs::status (0) };
    });
    device.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x24 }), [this] (const Request& r) {
        const auto name = fs::readName (r.body, 5, DeviceFileStore::maxNameLength);
        // A file open for reading is unaffected, as open took a copy. One being written is not in
        // the store until its close.
        return Replies { fs::status (files.remove (name) ? 0 : fileNotFound) };
    });
    device.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x09 }), [] (const Request&) {
        return Replies { fs::acknowledgement() };
    });
    device.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x05 }), [this] (const Request&) {
        // A stray acknowledgement (after a failed step) is not answered: an answer would land
        // in whatever the editor runs next.
        std::lock_guard<std::mutex> guard (lock);
        if (acknowledgementAnswers.empty())
            return Replies {};
        auto replies = std::move (acknowledgementAnswers.front());
        acknowledgementAnswers.pop_front();
        return replies;
    });
}

DeviceFileSystem::Replies DeviceFileSystem::find (const SimulatedDevice::Request& request)
{
    // Cleared first, so a find that fails leaves no old status for a stray acknowledgement to
    // collect.
    forgetAcknowledgement();
    const auto name = fs::readName (request.body, 7, DeviceFileStore::maxNameLength);
    const auto bytes = files.read (name);
    if (! bytes.has_value())
        return { fs::status (fileNotFound) };

    std::vector<uint8_t> data (4, 0); // positions 10-13
    fs::appendName (data, name, DeviceFileStore::maxNameLength);
    data.push_back (0);
    data.push_back (0);
    fs::appendGroups (data, (uint32_t) bytes->size());
    return withStatusAfterAcknowledgement (fs::dataAnswer (0x25, data));
}
