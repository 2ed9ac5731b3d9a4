// Game-flow state that the start points and the level links read and set.
#pragma once

#include "port.h"

extern u8 level_introFlag;    // non-zero while the level's introduction runs
extern u8 level_respawnView;  // the respawn view byte
