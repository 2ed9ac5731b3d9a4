// Object-kind services that the level lifecycle calls.
#pragma once

#include "port.h"
#include "game/objects/objects_pending_mainloop.h"

// The flyers' model slots (swarm_updateSlots, swarm_resetAll) are in
// game/objects/swarm.h.
#include "game/objects/swarm.h"
