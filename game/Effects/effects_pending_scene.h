// The expiry queue that a level's set-up creates, and the scene shake.
#pragma once

#include "game/Effects/ExpiryQueue/expiryqueue.h"
#include "port.h"

struct ViewShake;
// The strength of a view shake by the player's distance from the level's
// first scene point (1 without scene points).
float fx_sceneShakeStrength(ViewShake* shake);
