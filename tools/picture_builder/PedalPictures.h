#pragma once

#include "PictureTable.h"

// The pedal tiles' pictures (foot switch, LED, name plates, notices, notes, looper symbols) and
// the tuner displays' pictures.
void appendPedalPictures (std::vector<PictureRecipe>& table);
