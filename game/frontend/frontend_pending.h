// Front-end and HUD services that the object system and the views call.
#pragma once

#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/frontend/setup.h"

// The slots of object kind 81 (speech bubbles).
void bubble_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* bubble_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 arg);
// The front end's per-player step while the player's camera is in the menu view.
void frontend_playerStateStep(s32 player);
