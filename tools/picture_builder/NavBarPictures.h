#pragma once

#include "PictureTable.h"

// The navigation bar's pictures: Eject, Reload and Emulation in four states each, the five page
// buttons in four states each, the background tile, the logo and the two connection pictures.
void appendNavBarPictures (std::vector<PictureRecipe>& table);
