// The world culling's per-level limit word, set for each view before it is drawn.
#pragma once

#include "port.h"

extern s32 collision_cullLimit;
