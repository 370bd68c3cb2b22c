#pragma once

#include "PictureTable.h"

// The Patch page's pictures: the missing-effects diamond of the patch list and the four bent
// arrows beside "Backup All" and "Restore All".
void appendPatchPagePictures (std::vector<PictureRecipe>& table);
