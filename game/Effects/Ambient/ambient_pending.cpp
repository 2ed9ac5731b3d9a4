// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/Ambient/ambient_pending.h"

void blood_spawnDrop(s32, s32, const float*, s32, float, s32, s32) { port_not_ported("blood_spawnDrop"); }
