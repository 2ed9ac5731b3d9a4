// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_setup.h"

// Receives the effect calls of level set-up and the spawners. Routines that would hand back an
// object return null after the report, so a caller gets nothing to keep or change.
void quad_spawnAt(const Vec3f*, s32, float, s32) { port_not_ported("quad_spawnAt"); }
void* quad_spawnRotated(s32, const Vec3f*, s32, float) {
    port_not_ported("quad_spawnRotated");
    return nullptr;
}
void light_createPresetAt(s32, s32, const s16*, const u8*, s32, s32) { port_not_ported("light_createPresetAt"); }
void light_attachPulse(Character*, s32, s32, s32, s32, s32, s32, s32, s32, s32) { port_not_ported("light_attachPulse"); }
void burst_fxSpritesRandom(const Vec3f*, float, float) { port_not_ported("burst_fxSpritesRandom"); }
void* partmodel_spawn(s32, const Vec3f*) {
    port_not_ported("partmodel_spawn");
    return nullptr;
}
void* fxsprite_create(s32, s32, const void*) {
    port_not_ported("fxsprite_create");
    // Null here means no sprite was made, whatever subKind and variant were asked for.
    return nullptr;
}
