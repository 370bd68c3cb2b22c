/*
 * Answers a request for a range of song names from a list that can be changed between requests.
 * The handler reads the first and last number out of the request, and replyBody builds the answer
 * under the lock the setters take, so one reply never mixes two lists. A request under nine bytes
 * gets no answer.
 */
#include "sim/extended/DeviceSongList.h"

#include "sim/DeviceCodec.h"
#include "sim/SimulatedDevice.h"

#include "protocol/support/Constants.h"

DeviceSongList::DeviceSongList (SimulatedDevice& device)
{
    device.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x18 }), [this] (const SimulatedDevice::Request& r) {
        if (r.body.size() < 9)
            return SimulatedDevice::Replies {};
        const auto first = (uint16_t) DeviceCodec::fromGroups (r.body.data() + 5, 2);
        const auto last = (uint16_t) DeviceCodec::fromGroups (r.body.data() + 7, 2);
        return SimulatedDevice::Replies { SimulatedDevice::sysEx (replyBody (first, last)) };
    });
}

void DeviceSongList::setSongs (std::vector<std::string> names, uint8_t length, bool songFlag)
{
    std::lock_guard<std::mutex> guard (lock);
    songs = std::move (names);
    nameLength = length;
    flag = songFlag;
}

void DeviceSongList::setReplyLength (size_t bytes)
{
    std::lock_guard<std::mutex> guard (lock);
    replyLength = bytes;
}

std::vector<uint8_t> DeviceSongList::replyBody (uint16_t first, uint16_t last) const
{
    std::lock_guard<std::mutex> guard (lock);
    std::vector<uint8_t> body { manufacturerId, 0x00, 0x6E, 0x64, 0x19, (uint8_t) (flag ? 1 : 0) };
    for (auto b : DeviceCodec::toGroups (first, 2))
        body.push_back (b);
    for (auto b : DeviceCodec::toGroups (last, 2))
        body.push_back (b);
    body.push_back (nameLength & 0x7F);
    // The counter is wider than last: a 16-bit one would wrap at last 65535 and never end. Both
    // ends are included, so 3 to 5 gives three fields, and first above last gives none.
    for (uint32_t n = first; n <= last; ++n)
    {
        const std::string name = n < songs.size() ? songs[n] : std::string();
        for (size_t i = 0; i < nameLength; ++i)
            body.push_back (i < name.size() ? (uint8_t) (name[i] & 0x7F) : (uint8_t) 0);
    }
    if (replyLength > 0 && replyLength < body.size())
        body.resize (replyLength);
    return body;
}
