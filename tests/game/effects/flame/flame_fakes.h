// The level of the flame tests.
#pragma once

#include <functional>

#include "port.h"

// The level's collision map: a floor at y = -20 16000 across round the
// origin and, with `wall`, a wall across +x at x = wallX facing the origin.
// Call after fx_resetWorld (the map lies in the game heap).
void flame_useWorld(bool wall, float wallX);
// Runs `body` as the game's main thread with a cartridge that holds the
// swarm's slot-5 model (asset 2/9/178).
void flame_onCart(std::function<void()> body);
