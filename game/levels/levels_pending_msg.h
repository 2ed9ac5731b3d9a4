// Level services that the message handlers call: placements and zones, prop
// contacts and sounds, the players' statistics, start points and the level's
// tables.
#pragma once

#include "game/levels/level_link_state.h"
#include "game/levels/levels_pending_save.h"
#include "game/core/placement_geometry.h"
#include "game/levels/placement.h"
#include "game/levels/tether.h"
#include "game/levels/waypoint.h"
#include "port.h"

struct Character;
struct Placement;
struct Prop;

// The level's placements and zones: placement.h and placement_geometry.h.
// Props.
void prop_spawnMirroredPair(s32 duration);
void prop_stopBehaviour(s32 value);
void levelfx_stopEffect10();
// Tables of the level's data: the per-level counters and the 6-byte start values.
s32 level_counter(s32 index);
s32 level_startValue(s32 index);
// The environment step (broadcast 17).
void levelEnv_step(s32 value, s32 flag);
// The waypoint searches: waypoint.h.
