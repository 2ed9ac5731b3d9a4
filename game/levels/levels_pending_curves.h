// The level's deformation curves, run by a level effect hook.
#pragma once

#include "port.h"

// Per-frame update of the level's deformation curves.
void deformCurve_updateAll();
