// A small burst of sprite effects at a point where scenery rustles (mode 0
// for an item the origin rustled, 1 for the random one).
#pragma once

#include "port.h"

void spritefx_plantBurst(s32 x, s32 y, s32 z, s32 a, s32 mode, s32 ownerTag, s32 list);
