// Level services of modules still to come that the placements and the level
// set-up call.
#pragma once

#include "port.h"

struct Placement;

void objClass6_fromPlacement(Placement* p);
