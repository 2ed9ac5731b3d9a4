// Object-kind services that the level lifecycle calls.
#pragma once

#include "port.h"
#include "game/objects/objects_pending_mainloop.h"

void swarm_tickSlots();
void swarm_resetSlots();
