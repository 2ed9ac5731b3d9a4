// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/objects/weapons/weapons_pending_shots.h"

#include "port_ram.h"

// Each routine here reports its name through port_not_ported and, if that call returns, does
// nothing more than hand back an empty result. The level's effect settings are defined alongside
// with neutral starting values.
FxSprite* shot_fire(const Vec3f*, const Vec3f*, const Vec3f*, const Vec3f*, float, float, float, float, float, float,
                    s32, const RayHit*, s32, Character*, s32, s32, s32, s32, s32, s32, s32, s32, s32, s32, s32, s32,
                    s32) {
    port_not_ported("shot_fire");
    return nullptr;
}
u32 fxutil_charactersMissedByRay(const Vec3f*, const Vec3f*, Character*, s32) {
    port_not_ported("fxutil_charactersMissedByRay");
    // Set bits mean missed, so a full mask tells the caller that the ray entered no character.
    return 0xFFFFFFFFu;
}
void explosion_onGround(const Vec3f*, Character*, s32, s32, s32) { port_not_ported("explosion_onGround"); }
void explosion_onPolygon(const BurstPolygon*, const Vec3f*, const Vec3f*, s32, s32, s32) {
    port_not_ported("explosion_onPolygon");
}
void explosion_inAir(const Vec3f*, const Vec3f*, s32, s32, s32) { port_not_ported("explosion_inAir"); }

// Defined here until the shot code lands.
u8 level_fxThinning;
// A factor of 1 leaves rates unchanged, just as the zero shift above leaves counts whole.
float level_fxDensity = 1.0f;
LevelProjectileHook level_projectileHook;
