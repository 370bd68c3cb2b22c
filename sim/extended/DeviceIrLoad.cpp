/*
 * Answers the two commands of an IR load. The start command is counted and gets the configured
 * status; the analyze command checks for configured failures, moves the uploaded file out of the
 * file store into the slot's data, renames the slot through DeviceIrSlots and replies with a
 * status and the new list. Settings and results share one mutex, as the setters and getters may
 * run on another thread than the handlers.
 */
#include "sim/extended/DeviceIrLoad.h"

#include "sim/SimulatedDevice.h"
#include "sim/extended/DeviceIrSlots.h"
#include "sim/files/DeviceFileStore.h"

namespace
{
constexpr size_t nameBytes = 9;
constexpr size_t slotPosition = 5; // after M, channel, 6E, 64, 27
const std::string uploadName = "SOURCE.WAV";
} // namespace

DeviceIrLoad::DeviceIrLoad (SimulatedDevice& d, DeviceIrSlots& s, DeviceFileStore& f) : device (d), slots (s), files (f)
{
    using Replies = SimulatedDevice::Replies;
    using Request = SimulatedDevice::Request;
    device.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x21 }), [this] (const Request&) {
        std::lock_guard<std::mutex> guard (lock);
        ++starts;
        return Replies { SimulatedDevice::statusReply (startStatus) };
    });
    device.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x27 }), [this] (const Request& request) {
        const auto& body = request.body;
        // Both slot bytes must be there; the name may be missing and is then empty.
        if (body.size() < slotPosition + 2)
            return Replies { SimulatedDevice::statusReply (2) };
        // The slot number comes as two 7-bit halves, low one first: 05 01 is 5 + 128 = 133.
        const unsigned slot = (unsigned) body[slotPosition] | ((unsigned) body[slotPosition + 1] << 7);
        std::string name;
        // The name ends at a zero, after nine bytes or with the body, whichever comes first.
        for (size_t i = slotPosition + 2; i < body.size() && i < slotPosition + 2 + nameBytes && body[i] != 0; ++i)
            name.push_back ((char) body[i]);

        // Copied under the lock, because the reply is built after it is released.
        bool advanced = false;
        {
            std::lock_guard<std::mutex> guard (lock);
            // This check comes first, so analyses refused here don't use up the countdown below.
            if (analyzeStatus != 0)
                return Replies { SimulatedDevice::statusReply (analyzeStatus) };
            // With 2 set, the next analysis lowers it to 1 and goes on, and the one after reaches
            // 0 and fails. At 0 the countdown is off, so the failure happens once.
            if (analyzesUntilFailure > 0 && --analyzesUntilFailure == 0)
                return Replies { SimulatedDevice::statusReply (failureStatus) };
            analyzed.push_back (slot);
            advanced = advancedList;
            // Without an upload the analysis still succeeds, and the slot keeps the data it had.
            // Removing the file stops the next analysis from taking the same upload again.
            if (auto upload = files.read (uploadName))
            {
                loaded[slot] = std::move (*upload);
                files.remove (uploadName);
            }
        }
        // The rename has to come before replyBody, or the reported list would show the old name.
        slots.renameSlot (slot, name);
        return Replies { SimulatedDevice::statusReply (0), SimulatedDevice::sysEx (slots.replyBody (advanced)) };
    });
}

void DeviceIrLoad::setStartStatus (uint8_t status)
{
    std::lock_guard<std::mutex> guard (lock);
    startStatus = status;
}

void DeviceIrLoad::setAnalyzeStatus (uint8_t status)
{
    std::lock_guard<std::mutex> guard (lock);
    analyzeStatus = status;
}

void DeviceIrLoad::setAdvancedList (bool advanced)
{
    std::lock_guard<std::mutex> guard (lock);
    advancedList = advanced;
}

std::optional<std::vector<uint8_t>> DeviceIrLoad::irData (unsigned slot) const
{
    std::lock_guard<std::mutex> guard (lock);
    auto it = loaded.find (slot);
    if (it == loaded.end())
        return std::nullopt;
    return it->second;
}

int DeviceIrLoad::startCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return starts;
}

// A new call replaces a countdown still running; 0 cancels it.
void DeviceIrLoad::failAnalyzeNumber (int k, uint8_t status)
{
    std::lock_guard<std::mutex> guard (lock);
    analyzesUntilFailure = k;
    failureStatus = status;
}

std::vector<unsigned> DeviceIrLoad::analyzedSlots() const
{
    std::lock_guard<std::mutex> guard (lock);
    return analyzed;
}
