/*
 * Holds the files in a name-sorted map and keeps account of space in two parts: the sizes of
 * stored files and the bytes reserved for writes still open. A write calls reserve as chunks
 * arrive, then ends in store, which turns the reservation into a file, or in release, which drops
 * it. One mutex guards all of that; the listener has its own.
 */
#include "sim/files/DeviceFileStore.h"

DeviceFileStore::DeviceFileStore (uint32_t totalSpace) : total (totalSpace)
{
}

std::optional<std::vector<uint8_t>> DeviceFileStore::read (const std::string& name) const
{
    std::lock_guard<std::mutex> guard (lock);
    auto it = files.find (name);
    if (it == files.end())
        return std::nullopt;
    return it->second;
}

bool DeviceFileStore::contains (const std::string& name) const
{
    std::lock_guard<std::mutex> guard (lock);
    return files.count (name) != 0;
}

std::vector<std::string> DeviceFileStore::names() const
{
    std::lock_guard<std::mutex> guard (lock);
    std::vector<std::string> result;
    for (const auto& entry : files)
        result.push_back (entry.first);
    return result;
}

void DeviceFileStore::store (const std::string& name, std::vector<uint8_t> bytes, uint32_t reserved)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        reservedBytes -= std::min (reservedBytes, reserved);
        files[name] = std::move (bytes);
    }
    // The listener runs after the file lock is gone, so it can read the store, but with its own
    // lock held: calling store or setStoredListener from inside it would deadlock.
    std::lock_guard<std::mutex> guard (listenerLock);
    if (storedListener)
        storedListener (name);
}

void DeviceFileStore::setStoredListener (std::function<void (const std::string&)> listener)
{
    std::lock_guard<std::mutex> guard (listenerLock);
    storedListener = std::move (listener);
}

bool DeviceFileStore::remove (const std::string& name)
{
    std::lock_guard<std::mutex> guard (lock);
    return files.erase (name) != 0;
}

void DeviceFileStore::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    // Reservations stay, since open writes still hold them.
    files.clear();
}

uint32_t DeviceFileStore::usedLocked() const
{
    uint64_t used = reservedBytes;
    for (const auto& entry : files)
        used += entry.second.size();
    return (uint32_t) std::min<uint64_t> (used, UINT32_MAX);
}

uint32_t DeviceFileStore::totalSpace() const
{
    std::lock_guard<std::mutex> guard (lock);
    return total;
}

uint32_t DeviceFileStore::freeSpace() const
{
    std::lock_guard<std::mutex> guard (lock);
    const auto used = usedLocked();
    // setTotalSpace may put the total below what is used; a plain subtraction would then wrap to a
    // huge figure.
    return used >= total ? 0 : total - used;
}

void DeviceFileStore::setTotalSpace (uint32_t bytes)
{
    std::lock_guard<std::mutex> guard (lock);
    total = bytes;
}

bool DeviceFileStore::reserve (uint32_t bytes)
{
    std::lock_guard<std::mutex> guard (lock);
    // Added in 64 bits so that a large request cannot wrap and seem to fit. An exact fit passes:
    // with 240 of 1000 used, 760 is taken and 761 refused.
    if ((uint64_t) usedLocked() + bytes > total)
        return false;
    reservedBytes += bytes;
    return true;
}

void DeviceFileStore::release (uint32_t bytes)
{
    std::lock_guard<std::mutex> guard (lock);
    reservedBytes -= std::min (reservedBytes, bytes);
}

DeviceFileStore::Figures DeviceFileStore::figures() const
{
    std::lock_guard<std::mutex> guard (lock);
    return values;
}

void DeviceFileStore::setFigures (const Figures& newValues)
{
    std::lock_guard<std::mutex> guard (lock);
    values = newValues;
}
