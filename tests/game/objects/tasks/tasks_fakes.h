#pragma once

// The level's collision map for the real ground searches: a floor at y = 0
// 16000 across round the origin, or no triangle at all. Call after
// fx_resetWorld (the map lies in the game heap).
void tasks_useGround(bool floor);
