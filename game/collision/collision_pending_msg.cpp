// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/collision/collision_pending_msg.h"

s32 collision_lineClear(float x0, float y0, float z0, float x1, float y1, float z1) { return (s32)port_not_ported("collision_lineClear"); }
