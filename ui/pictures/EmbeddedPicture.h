#pragma once

#include <cstddef>

// One PNG that the picture builder drew at build time, by the role the painters ask for.
struct EmbeddedPicture
{
    const char* role;
    const unsigned char* data;
    std::size_t size;
};

// Written by tools/picture_builder into the build tree.
extern const EmbeddedPicture embeddedPictures[];
extern const int embeddedPictureCount;
