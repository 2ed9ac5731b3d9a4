#include "game/player/player_level_hook.h"

#include "game/levels/deform.h"

void player_levelHookDeformCurves(s32) { deformCurve_updateAll(); }
