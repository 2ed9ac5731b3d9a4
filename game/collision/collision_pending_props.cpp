// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/collision/collision_pending_props.h"

s32 cull_sphereInView(const Vec3f*, float) { return (s32)port_not_ported("cull_sphereInView"); }
