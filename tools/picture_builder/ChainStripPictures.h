#pragma once

#include "PictureTable.h"

// The effect chain strip's pictures: the compact unit's warning sign, the insertion marker, the
// scissors of a clip selection and the five mode cursors (arrows with a badge).
void appendChainStripPictures (std::vector<PictureRecipe>& table);
