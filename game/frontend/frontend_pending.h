// Front-end and HUD services that the object system and the views call.
#pragma once

#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/frontend/setup.h"
#include "game/frontend/bubble.h"

// The front end's per-player step while the player's camera is in the menu view.
void frontend_playerStateStep(s32 player);
