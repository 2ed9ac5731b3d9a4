// The world culling's per-level limit word.
#include "game/collision/collision_pending_draw.h"

#include "port_ram.h"

GAME_BSS s32 collision_cullLimit;
