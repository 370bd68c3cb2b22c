/*
 * Hooks three commands of the simulated device: reset, unlink and flush. A reset reads the model
 * file, passes the model to the device's record and sets a flag; while that flag is set, unlinking
 * the effect list keeps a copy of its bytes, and the next flush stores them again and clears the
 * flag. The mutex guards the flag, the copy, the count and the last model, and is released before
 * the file store is changed.
 */
#include "sim/extended/DeviceEmulation.h"

#include "sim/SimulatedDevice.h"
#include "sim/files/DeviceFileSystem.h"
#include "sim/files/FileSystemMessages.h"

#include <sstream>

namespace
{
namespace fs = FileSystemMessages;

constexpr int32_t fileNotFound = -6;
const std::string modelFileName = "MODEL.VSP";
const std::string effectListName = "FLST_SEQ.VT2";
} // namespace

DeviceEmulation::DeviceEmulation (SimulatedDevice& d, DeviceFileSystem& f) : device (d), files (f)
{
    registerHandlers (device);
}

void DeviceEmulation::registerHandlers (SimulatedDevice& d)
{
    d.setHandler (SimulatedDevice::makerKey ({ 0x59 }), [this] (const SimulatedDevice::Request&) {
        reset();
        return SimulatedDevice::Replies {}; // the device restarts: no answer
    });
    // Unlink and flush as the file system answers them, remembering the effect list.
    d.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x24 }), [this] (const SimulatedDevice::Request& r) {
        // The name starts after five leading bytes of the body.
        const auto name = fs::readName (r.body, 5, DeviceFileStore::maxNameLength);
        // The bytes have to be read before the remove below, which would leave nothing to keep.
        if (name == effectListName)
            if (auto bytes = files.store().read (name))
            {
                // Only a device restarting as another model rebuilds its list; any other
                // unlinked list is gone.
                std::lock_guard<std::mutex> guard (lock);
                if (restarted)
                    unlinkedEffectList = std::move (bytes);
            }
        return SimulatedDevice::Replies { fs::status (files.store().remove (name) ? 0 : fileNotFound) };
    });
    d.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x09 }), [this] (const SimulatedDevice::Request&) {
        std::optional<std::vector<uint8_t>> rebuilt;
        {
            std::lock_guard<std::mutex> guard (lock);
            // Swapping with an empty optional takes the copy and clears it in one step, so a
            // second flush rebuilds nothing.
            rebuilt.swap (unlinkedEffectList);
            // A flush ends the window even when no list was unlinked; a later unlink then needs
            // another reset to be remembered.
            restarted = false;
        }
        // A list stored again between unlink and flush wins over the remembered one.
        if (rebuilt.has_value() && ! files.store().contains (effectListName))
            files.store().store (effectListName, std::move (*rebuilt), 0);
        return SimulatedDevice::Replies { fs::acknowledgement() };
    });
}

void DeviceEmulation::reset()
{
    std::optional<uint32_t> model;
    if (const auto bytes = files.store().read (modelFileName))
        model = modelIdOf (*bytes);
    // Without a usable model file the device keeps the model it had, but the reset still counts
    // and the last model becomes none.
    if (model.has_value())
    {
        // Read, change one field and write back, so the record's other values survive.
        auto values = device.getRecord().get();
        values.emulatedModel = *model;
        device.getRecord().set (values);
    }
    std::lock_guard<std::mutex> guard (lock);
    ++resetCount;
    restarted = true;
    lastModel = model;
}

int DeviceEmulation::resets() const
{
    std::lock_guard<std::mutex> guard (lock);
    return resetCount;
}

std::optional<uint32_t> DeviceEmulation::lastModelFile() const
{
    std::lock_guard<std::mutex> guard (lock);
    return lastModel;
}

std::optional<uint32_t> DeviceEmulation::modelIdOf (const std::vector<uint8_t>& modelFile)
{
    std::istringstream lines (std::string (modelFile.begin(), modelFile.end()));
    const std::string key = "modelId=";
    for (std::string line; std::getline (lines, line);)
    {
        // getline splits at the line feed only, so a file with CRLF endings leaves a carriage
        // return that would fail the hex check.
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        // The key must open the line; a match further in doesn't count.
        if (line.rfind (key, 0) != 0)
            continue;
        const auto hex = line.substr (key.size());
        // The first line with the key decides: a bad value ends the search. Eight digits at most
        // keep the number within 32 bits, and checking them first means stoul can't throw.
        // "modelId=1A" gives 26.
        if (hex.empty() || hex.size() > 8 || hex.find_first_not_of ("0123456789abcdefABCDEF") != std::string::npos)
            return std::nullopt;
        return (uint32_t) std::stoul (hex, nullptr, 16);
    }
    return std::nullopt;
}
