// Level services that the message handlers call: placements and zones, prop
// contacts and sounds, the players' statistics, start points and the level's
// tables.
#pragma once

#include "game/levels/levels_pending_save.h"
#include "game/core/placement_geometry.h"
#include "game/levels/placement.h"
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
// The players' statistics (player_getStat and player_setStat: levels_pending_save.h).
void player_setLevelStartValues(s32 slot, s32 value);
void player_moveToEntrance(Character* ch, s32 map, s32 entrance);
// Start points.
void startPoint_respawnCharacter(Character* ch, s32 index);
extern u8 startPoints_flagByte;  // the level's start-data flag byte
// Tables of the level's data: the per-level counters and the 6-byte start values.
s32 level_counter(s32 index);
s32 level_startValue(s32 index);
// The environment step (broadcast 17).
void levelEnv_step(s32 value, s32 flag);
void dbobj_stopCharacterEffect27(Character* ch);
void dbobj_stopEffectKind21(Character* ch);
void character_setStartIndex(Character* ch, s32 index);
s32 character_getStartIndex(Character* ch);
// The waypoint searches: waypoint.h.
