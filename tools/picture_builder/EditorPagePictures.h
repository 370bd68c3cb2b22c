#pragma once

#include "PictureTable.h"

// The editor page's pictures: the header band (monochrome and colour generations), the four
// states of the ADD, DELETE, CLIP, SAVE, TAP, TUNER and wide-tiles buttons, and the IR unit figure.
void appendEditorPagePictures (std::vector<PictureRecipe>& table);
