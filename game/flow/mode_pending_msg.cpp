// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/flow/mode_pending_msg.h"

#include "port_ram.h"

GAME_BSS float mode_slotValues[MODE_SLOTS];
GAME_BSS float mode_slotVelocities[MODE_SLOTS];
GAME_BSS u8 mode_slotFlags[MODE_SLOTS];
GAME_BSS s8 mode_slotTable[MODE_SLOTS];
GAME_BSS s8 mode_botLevel;
GAME_BSS s32 mode_word;

s32 mode_command(s32 id, s32 op, MessageBlock* block) { return (s32)port_not_ported("mode_command"); }
s32 mode_ask(s32 id, s32 op, MessageBlock* block) { return (s32)port_not_ported("mode_ask"); }
s32 mode_pickMidRangeTarget(s32 id, MessageBlock* block) { return (s32)port_not_ported("mode_pickMidRangeTarget"); }
s32 waypoint_findById(s32 id) { return (s32)port_not_ported("waypoint_findById"); }
s32 waypoint_getPosition(s32 index, float* out) { return (s32)port_not_ported("waypoint_getPosition"); }
s32 waypoint_bandOfHeight(float y) { return (s32)port_not_ported("waypoint_bandOfHeight"); }
s32 waypoint_routeStep(s32 from, s32 to) { return (s32)port_not_ported("waypoint_routeStep"); }
s32 waypoint_route(s32 from, s32 to) { return (s32)port_not_ported("waypoint_route"); }
s32 waypoint_tagOf(s32 index) { return (s32)port_not_ported("waypoint_tagOf"); }
