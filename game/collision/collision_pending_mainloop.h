// Collision state that the main loop clears once at start.
#pragma once

#include "port.h"

extern u32 collision_startWord;
