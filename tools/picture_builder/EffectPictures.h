#pragma once

#include "PictureTable.h"

// The effect page's pictures: the pool's load button in its four states, the badge of an effect
// deleted from the device and the favourite stars.
void appendEffectPictures (std::vector<PictureRecipe>& table);
