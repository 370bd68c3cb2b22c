#pragma once

#include "PictureTable.h"

// The Clipboard's pictures: the mark of an effect the device lacks.
void appendClipboardPictures (std::vector<PictureRecipe>& table);
