// Level services that the frame's drawing passes call: the backdrop, props,
// scenery, pose trails and the per-frame ageing of their buffers.
#pragma once

#include "game/characters/character_death.h"
#include "game/levels/level_env.h"
#include "gfx/gfx_dl.h"
#include "game/levels/scenery.h"
#include "port.h"
