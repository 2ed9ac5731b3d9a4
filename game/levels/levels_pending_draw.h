// Level services that the frame's drawing passes call: the backdrop, props,
// scenery, pose trails and the per-frame ageing of their buffers.
#pragma once

#include "game/characters/character_death.h"
#include "game/levels/level_env.h"
#include "gfx/gfx_dl.h"
#include "port.h"

// The visible scenery quads of a pass.
DisplayListCommand* scenery_emit(DisplayListCommand* gfx, s32 pass);
// End-of-frame step of the camera-sorted scenery.
void scenery_endFrame();
