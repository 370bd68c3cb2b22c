#pragma once

#include "pages/editor/tiles/PedalTileInfo.h"

// Whether two tile records show the same: a refresh that changes nothing need not repaint.
bool sameTileInfo (const PedalTileInfo& a, const PedalTileInfo& b);
