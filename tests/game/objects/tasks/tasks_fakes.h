#pragma once

#include <functional>

// The level's collision map for the real ground searches: a floor at y = 0
// 16000 across round the origin, or no triangle at all. Call after
// fx_resetWorld (the map lies in the game heap).
void tasks_useGround(bool floor);
// Runs `body` as the game's main thread with a cartridge that holds every
// particle model (each the smallest model file).
void tasks_onCart(std::function<void()> body);
