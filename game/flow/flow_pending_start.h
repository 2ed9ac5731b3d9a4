// Game-flow state that the start points, the level links and the camera
// read and set.
#pragma once

#include "port.h"

extern u8 level_introFlag;    // non-zero while the level's introduction runs
extern u8 level_respawnView;  // the respawn view byte
// The shared look distance: how far ahead of the eye a camera given by its
// angles looks (no writer yet).
extern float game_lookDistance;
