// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/particles_pending_cutscene.h"

#include "port_ram.h"

void particle_spawnPresetAt(const float* position, s32 count, s32 preset, s32 ownerTag, s32 list) { port_not_ported("particle_spawnPresetAt"); }
void particle_atJointPoint(Character* ch, s32 point, float size, s32 table) { port_not_ported("particle_atJointPoint"); }
