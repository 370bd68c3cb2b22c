#pragma once

#include "PictureTable.h"

// The panels' pictures: the check box unticked and ticked, and the About picture.
void appendPanelPictures (std::vector<PictureRecipe>& table);
