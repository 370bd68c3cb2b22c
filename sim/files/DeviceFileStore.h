#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The simulated device's stored files: names of at most 13 bytes holding bytes, a total space
// and what is used of it, and the figures the device reports about its file system. Space that
// open writes hold counts as used until they are closed or dropped.
class DeviceFileStore
{
public:
    static constexpr size_t maxNameLength = 13;

    struct Figures
    {
        std::array<uint16_t, 4> info { 1, 2, 3, 4 };                       // 14-bit each
        std::array<uint32_t, 3> descriptor { 0x1000, 0x00200000, 0xF0000001 };
        // What "FFS Space" reports in place of the real figures, when set.
        std::optional<uint32_t> reportedTotal, reportedFree;
    };

    explicit DeviceFileStore (uint32_t totalSpace = 8u * 1024u * 1024u);

    std::optional<std::vector<uint8_t>> read (const std::string& name) const;
    bool contains (const std::string& name) const;
    std::vector<std::string> names() const;
    // Stores the bytes under the name (replacing a file of that name) and gives back the space
    // that a write reserved for them.
    void store (const std::string& name, std::vector<uint8_t> bytes, uint32_t reserved);
    bool remove (const std::string& name);
    void clear();

    uint32_t totalSpace() const;
    uint32_t freeSpace() const;
    void setTotalSpace (uint32_t bytes);
    // Space for bytes an open write received; false (nothing taken) when they do not fit.
    bool reserve (uint32_t bytes);
    void release (uint32_t bytes);

    Figures figures() const;
    void setFigures (const Figures& values);

    // Told the name of every file stored, after it is stored (none: nobody is told).
    void setStoredListener (std::function<void (const std::string&)> listener);

private:
    uint32_t usedLocked() const;

    mutable std::mutex lock;
    std::map<std::string, std::vector<uint8_t>> files;
    uint32_t total;
    uint32_t reservedBytes = 0;
    Figures values;
    std::mutex listenerLock;
    std::function<void (const std::string&)> storedListener; // under listenerLock
};
