/*
 * Keeps one string behind its own mutex: get() hands out a copy, so nothing refers to the value
 * once the lock is released.
 */
#include "protocol/effects/PublishedPath.h"

PublishedPath& PublishedPath::operator= (const PublishedPath& other)
{
    // get() releases the other lock before this one is taken, so crossed assignments cannot
    // deadlock.
    if (this != &other)
        *this = other.get();
    return *this;
}

PublishedPath& PublishedPath::operator= (std::string path)
{
    std::lock_guard<std::mutex> guard (lock);
    value = std::move (path);
    return *this;
}

std::string PublishedPath::get() const
{
    std::lock_guard<std::mutex> guard (lock);
    return value;
}

bool PublishedPath::empty() const
{
    std::lock_guard<std::mutex> guard (lock);
    return value.empty();
}
