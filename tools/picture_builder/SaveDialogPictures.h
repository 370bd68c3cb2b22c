#pragma once

#include "PictureTable.h"

// The save dialog's pictures: the Prev and Next arrows in four states each and the arrow from
// the edited patch to the target.
void appendSaveDialogPictures (std::vector<PictureRecipe>& table);
