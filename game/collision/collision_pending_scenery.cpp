// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/collision/collision_pending_scenery.h"

#include "port_ram.h"

s32 collision_currentTriangleCount() { return port_not_ported("collision_currentTriangleCount"); }
u32 collision_currentTriangle(s32, const s16*[3]) { return (u32)port_not_ported("collision_currentTriangle"); }
