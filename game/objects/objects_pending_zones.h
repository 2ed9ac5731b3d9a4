// Object services the zone passes call.
#pragma once

#include "port.h"

struct Character;
struct Placement;

// The flocks (swarm_start and the four handle bytes swarm_handleSlots) are
// in game/objects/swarm.h.
#include "game/objects/swarm.h"
void zoneHook_kind3Sub5(Character* ch, Placement* placement);
void zoneHook_kind12Sub1(s32 player, s32 a, s32 b);
void zoneHook_kind12Sub3(Character* ch, s32 player, Placement* placement, s32 value);
