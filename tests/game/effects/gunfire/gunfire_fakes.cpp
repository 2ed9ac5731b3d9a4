// The recorders of the gunfire tests: random draws come from the scripted
// source of the effect harness; the muzzle points, shots and impacts are
// logged into fx_calls.
#include <cstring>

#include "game/Effects/Gunfire/gunfire.h"
#include "game/objects/weapons/shot.h"
#include "game/particles/pad.h"
#include "game/particles/particle.h"
#include "game/player/view_shake.h"
#include "support/effect_harness.h"

u32 port_traced_random_next() { return fx_random_nextInt(); }
u32 port_traced_random_bits() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

bool gunfire_muzzlePoints(Character*, s32 hand, bool aiming, GunfireMuzzle* out) {
    fx_log("muzzle hand %d%s", (int)hand, aiming ? " aiming" : "");
    out->joint = 3;
    out->local = {0.0f, 0.0f, 0.0f};
    out->world = {10.0f * (float)hand, 50.0f, 0.0f};
    out->direction = {0.0f, 0.0f, 1.0f};
    return true;
}

FxSprite* shot_fire(const Vec3f* muzzle, const Vec3f* direction, const Vec3f*, const Vec3f*, float speed, float,
                    float halfWidth, float length, float maxTime, float preAdvance, s32, const RayHit*, s32 alpha,
                    Character* shooter, s32 traceNow, s32 hitsCharacters, s32, s32, s32, s32, s32 endHandler,
                    s32 attackCode, s32 viewMask, s32, s32, s32 ownerTag, s32 list) {
    fx_log("shot from %g %g %g dir %.4f %.4f %.4f speed %g width %g length %g time %g advance %.4f alpha %d "
           "shooter %s trace %d hits %d end %d attack %d views %d owner %d list %d",
           muzzle->x, muzzle->y, muzzle->z, direction->x, direction->y, direction->z, speed, halfWidth, length,
           maxTime, preAdvance, (int)alpha, shooter != nullptr ? "yes" : "no", (int)traceNow, (int)hitsCharacters,
           (int)endHandler, (int)attackCode, (int)viewMask, (int)ownerTag, (int)list);
    return nullptr;
}


