// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/objects/objects_pending_setup.h"

void burst_presetSparkFlash(const Vec3f*, s32, s32) { port_not_ported("burst_presetSparkFlash"); }
