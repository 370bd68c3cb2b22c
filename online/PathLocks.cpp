/*
 * Creates a path's mutex on first request and returns it unlocked; the caller does the locking,
 * outside the map's own lock.
 */
#include "online/PathLocks.h"

std::shared_ptr<std::mutex> PathLocks::lockFor (const std::string& path)
{
    std::lock_guard<std::mutex> guard (lock);
    auto& entry = locks[path];
    if (entry == nullptr)
        entry = std::make_shared<std::mutex>();
    return entry;
}
