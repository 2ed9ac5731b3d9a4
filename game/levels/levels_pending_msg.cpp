// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_msg.h"

#include "game/levels/placement.h"
#include "port_ram.h"

void placement_setState(s32 n, s32 state) { port_not_ported("placement_setState"); }
void placement_setValues(s32 n, s32 value, s32 subKind) { port_not_ported("placement_setValues"); }
void placement_set(s32 n, s32 x, s32 y, s32 z) { port_not_ported("placement_set"); }
void placement_setFields(s32 n, s32 flags, s32 a, s32 b, s32 c, s32 d) { port_not_ported("placement_setFields"); }
Placement* placement_findContaining(s32 kind, s32 subKind, float x, float y, float z) {
    port_not_ported("placement_findContaining");
    return nullptr;
}
s32 zone_query(s32 slot, s32 zone) { return (s32)port_not_ported("zone_query"); }
s32 zone_playerPositionIn(s32 player, s32 zone) { return (s32)port_not_ported("zone_playerPositionIn"); }
s32 zone_characterBehindPlane(s32 slot, s32 zone) { return (s32)port_not_ported("zone_characterBehindPlane"); }
s32 zone_playerBehindPlane(s32 player, s32 zone) { return (s32)port_not_ported("zone_playerBehindPlane"); }
s32 zone_firstPlayerIn(s32 zone) { return (s32)port_not_ported("zone_firstPlayerIn"); }
s32 zone_anyOfListHolds(s32 slot, s32 count, const s32* codes) { return (s32)port_not_ported("zone_anyOfListHolds"); }
void prop_spawnMirroredPair(s32 duration) { port_not_ported("prop_spawnMirroredPair"); }
void prop_stopBehaviour(s32 value) { port_not_ported("prop_stopBehaviour"); }
void levelfx_stopEffect10() { port_not_ported("levelfx_stopEffect10"); }
s32 level_counter(s32 index) { return (s32)port_not_ported("level_counter"); }
s32 level_startValue(s32 index) { return (s32)port_not_ported("level_startValue"); }
void levelEnv_step(s32 value, s32 flag) { port_not_ported("levelEnv_step"); }
void dbobj_stopCharacterEffect27(Character* ch) { port_not_ported("dbobj_stopCharacterEffect27"); }
void dbobj_stopEffectKind21(Character* ch) { port_not_ported("dbobj_stopEffectKind21"); }
u32* attach_find(Character* ch, s32 a, s32 b) {
    port_not_ported("attach_find");
    return nullptr;
}
s32 waypoint_bandOfHeight(float y) { return (s32)port_not_ported("waypoint_bandOfHeight"); }
s32 waypoint_routeStep(s32 from, s32 to) { return (s32)port_not_ported("waypoint_routeStep"); }
s32 waypoint_route(s32 from, s32 to) { return (s32)port_not_ported("waypoint_route"); }
s32 waypoint_findNearest(s32 group, s32 band, float x, float y, float z) { return (s32)port_not_ported("waypoint_findNearest"); }
