// The player camera's entry of the level effect hooks.

#include "game/player/player_level_hook.h"

#include "game/levels/deform.h"

void player_levelHookDeformCurves(s32) { deformCurve_updateAll(); }
