// The level of the flame tests.
#pragma once

#include "port.h"

// The level's collision map: a floor at y = -20 16000 across round the
// origin and, with `wall`, a wall across +x at x = wallX facing the origin.
// Call after fx_resetWorld (the map lies in the game heap).
void flame_useWorld(bool wall, float wallX);
