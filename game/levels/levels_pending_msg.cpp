// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_msg.h"

#include "game/levels/placement.h"
#include "port_ram.h"

// Placeholders for services the message handlers call: each passes its own name to port_not_ported
// and ignores its arguments.
void prop_spawnMirroredPair(s32 duration) { port_not_ported("prop_spawnMirroredPair"); }
void prop_stopBehaviour(s32 value) { port_not_ported("prop_stopBehaviour"); }
void levelfx_stopEffect10() { port_not_ported("levelfx_stopEffect10"); }
// Callers receive whatever port_not_ported returns, cast to s32, not a table entry.
s32 level_counter(s32 index) { return (s32)port_not_ported("level_counter"); }
s32 level_startValue(s32 index) { return (s32)port_not_ported("level_startValue"); }
void levelEnv_step(s32 value, s32 flag) { port_not_ported("levelEnv_step"); }
