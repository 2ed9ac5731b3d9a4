// Level services that the message handlers call: placements and zones, prop
// contacts and sounds, the players' statistics, start points and the level's
// tables.
#pragma once

#include "game/levels/level_link_state.h"
#include "game/levels/levels_pending_save.h"
#include "game/core/placement_geometry.h"
#include "port.h"

struct Character;
struct Placement;
struct Prop;

// The level's placements: placement_geometry.h.

void placement_setState(s32 n, s32 state);
void placement_setValues(s32 n, s32 value, s32 subKind);
void placement_set(s32 n, s32 x, s32 y, s32 z);
void placement_setFields(s32 n, s32 flags, s32 a, s32 b, s32 c, s32 d);
Placement* placement_findContaining(s32 kind, s32 subKind, float x, float y, float z);
// Zone tests; zone codes are 0x4000 | zone. 0 answers "inside".
s32 zone_query(s32 slot, s32 zone);
s32 zone_playerPositionIn(s32 player, s32 zone);
s32 zone_characterBehindPlane(s32 slot, s32 zone);
s32 zone_playerBehindPlane(s32 player, s32 zone);
s32 zone_firstPlayerIn(s32 zone);
s32 zone_anyOfListHolds(s32 slot, s32 count, const s32* codes);
// Props.
void prop_spawnMirroredPair(s32 duration);
void prop_stopBehaviour(s32 value);
void levelfx_stopEffect10();
// Tables of the level's data: the per-level counters and the 6-byte start values.
s32 level_counter(s32 index);
s32 level_startValue(s32 index);
// The environment step (broadcast 17).
void levelEnv_step(s32 value, s32 flag);
void dbobj_stopCharacterEffect27(Character* ch);
void dbobj_stopEffectKind21(Character* ch);
// The word of the Character's attachment (a, b); null when it has none.
u32* attach_find(Character* ch, s32 a, s32 b);
// The height band of a height, and the route search over the waypoint graph.
s32 waypoint_bandOfHeight(float y);
s32 waypoint_routeStep(s32 from, s32 to);
s32 waypoint_route(s32 from, s32 to);
// The waypoint nearest to a position among those of a group and band; -1 none.
s32 waypoint_findNearest(s32 group, s32 band, float x, float y, float z);
