// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_weapons.h"

void fxutil_startTask65ForCharacter(Character*, s32, s32, s32, s32) {
    port_not_ported("fxutil_startTask65ForCharacter");
}

FxSprite* shot_fire(const Vec3f*, const Vec3f*, const Vec3f*, const Vec3f*, float, float, float, float, float, float,
                    u8, const RayHit*, u8, Character*, u8, u8, u8, u8, u8, u8, s8, s32, u8, s8, s32, u8, s32) {
    port_not_ported("shot_fire");
    return nullptr;
}
