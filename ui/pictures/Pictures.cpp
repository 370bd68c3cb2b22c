/*
 * Finds a picture by a linear search of the embedded table, where the first entry with the role
 * wins, and leaves decoding to JUCE.
 */
#include "ui/pictures/Pictures.h"

#include "ui/pictures/EmbeddedPicture.h"

#include <cstring>

namespace
{
const EmbeddedPicture* find (const char* role)
{
    for (int i = 0; i < embeddedPictureCount; ++i)
        if (std::strcmp (embeddedPictures[i].role, role) == 0)
            return &embeddedPictures[i];
    return nullptr;
}
} // namespace

juce::Image Pictures::get (const char* role)
{
    if (const auto* picture = find (role))
        return juce::ImageCache::getFromMemory (picture->data, (int) picture->size);
    return {};
}

bool Pictures::has (const char* role)
{
    return find (role) != nullptr;
}
