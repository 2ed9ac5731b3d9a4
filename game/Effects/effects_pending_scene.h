// The expiry queue that a level's set-up creates.
#pragma once

#include "port.h"

void* expiryqueue_create(s32 capacity, s32 period, s32 flags);

struct ViewShake;
// The strength of a view shake by the player's distance from the level's
// first scene point (1 without scene points).
float fx_sceneShakeStrength(ViewShake* shake);
