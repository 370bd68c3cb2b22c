#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class SimulatedDevice;

// The simulated device's song list: answers "Songlist Name Request" with the names of the asked
// range, each in a field of the list's name length (songs it lacks have empty names).
class DeviceSongList
{
public:
    explicit DeviceSongList (SimulatedDevice& device);

    void setSongs (std::vector<std::string> names, uint8_t nameLength, bool flag = true);
    // The reply is cut to this many bytes of its body (0: whole), as a device that breaks off.
    void setReplyLength (size_t bytes);

    std::vector<uint8_t> replyBody (uint16_t first, uint16_t last) const;

private:
    mutable std::mutex lock;
    std::vector<std::string> songs;
    uint8_t nameLength = 8;
    bool flag = true;
    size_t replyLength = 0;
};
