// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/particles_pending_cutscene.h"

#include "port_ram.h"

void charfire_start(Character* ch, s32 kind, s16 duration, s32 killOthers, u8 ownerTag, u8 list, const char* label) { port_not_ported("charfire_start"); }
void charfire_sendMessage(void* data, s32 message) { port_not_ported("charfire_sendMessage"); }
s32 charfx_signalKind(Character* ch, s32 kind, s32 signal, s32 argument) { return (s32)port_not_ported("charfx_signalKind"); }
void charfx_removeForEffect(void*, Character*) { port_not_ported("charfx_removeForEffect"); }
void charkind_removeEffects(Character* ch) { port_not_ported("charkind_removeEffects"); }
const u8* charkind_paramAddress(Character* ch, s32* count) { return (const u8*)port_not_ported("charkind_paramAddress"); }
void particle_spawnPresetAt(const float* position, s32 count, s32 preset, s32 ownerTag, s32 list) { port_not_ported("particle_spawnPresetAt"); }
void particle_atJointPoint(Character* ch, s32 point, float size, s32 table) { port_not_ported("particle_atJointPoint"); }
