// Level services that the effect kinds call.
#pragma once

#include "port.h"

// Sets the point that rustles the scenery items near it.
void scenery_setOrigin(s32 x, s32 y, s32 z);
