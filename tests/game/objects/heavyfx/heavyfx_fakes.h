#pragma once

#include "port.h"

// The level's collision map: a floor at y = 0 16000 across round the origin
// and, with `surface`, a plane above it at `surfaceHeight` (the water surface
// of the ripple probes). Call after fx_resetWorld (the map lies in the game heap).
void heavyfx_useWorld(bool surface, float surfaceHeight);
