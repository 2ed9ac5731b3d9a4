// The player camera's entry of the level effect hooks.
#pragma once

#include "port.h"

// Level effect hook 21: moves the level's deformation curves.
void player_levelHookDeformCurves(s32 arg);
