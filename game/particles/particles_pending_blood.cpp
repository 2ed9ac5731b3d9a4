// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/particles_pending_blood.h"

// The null is reached only when port_not_ported comes back, so callers have to accept getting no
// particle.
void* particle_spawnFromSpriteTable(const Vec3f*, s32, s32, s32, float, s32, s32) {
    port_not_ported("particle_spawnFromSpriteTable");
    return nullptr;
}
void* particle_spawnKind(s32, const Vec3f*, const Vec3f*, s32, float, float, float, float, s32, s32, s32, s32, s32,
                         s32) {
    port_not_ported("particle_spawnKind");
    return nullptr;
}
// Parameters stay unnamed because the body reads none; their types and order must still match the
// header, or this becomes a separate overload and the declared one has no definition.
void* particle_spawnSprite(const Vec3f*, const Vec3f*, s32, s32, float, float, float, float, s32, s32, s32, s32, s32,
                           s32, s32, s32) {
    port_not_ported("particle_spawnSprite");
    return nullptr;
}
void* particle_spawnQuadSprite(s32, s32, const s16*, const Vec3f*, float, s32, s32, s32, s32, s32, s32) {
    port_not_ported("particle_spawnQuadSprite");
    return nullptr;
}
void* particle_spawnFxSprite(s32, s32, const Vec3f*, s32, float, s32, s32) {
    port_not_ported("particle_spawnFxSprite");
    return nullptr;
}
