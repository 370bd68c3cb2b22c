#pragma once

#include "PictureTable.h"

// The IR page's pictures: the IN USE label of slots that patches use.
void appendIRPictures (std::vector<PictureRecipe>& table);
