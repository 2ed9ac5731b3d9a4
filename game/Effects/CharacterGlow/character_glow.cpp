#include "game/Effects/CharacterGlow/character_glow.h"

#include <cstring>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/SharedHooks/shared_hooks.h"
#include "game/characters/character.h"

namespace {

const Vec3f SPARKLE_POINT_A = {31.0f, -34.0f, -117.0f};
const Vec3f SPARKLE_POINT_B = {35.0f, -24.0f, -182.0f};

enum : s16 {
    SPARKLE_PERIOD = 50,
    SPARKLE_PAUSE = 300,
    SPARKLE_LIFETIME = 100,
};
const float SPARKLE_RATE = 0.3006f;

}  // namespace

void fx_jointEmitterPair(Character* ch) {
    fxhooks_registerRows();
    for (s32 side = 0; side < 2; side++) {
        float mirror = side == 0 ? 1.0f : -1.0f;
        JointPairParams p;
        memset(&p, 0, sizeof p);
        p.followedId = ch->id;
        p.character = ch;
        p.pointA = {SPARKLE_POINT_A.x * mirror, SPARKLE_POINT_A.y, SPARKLE_POINT_A.z};
        p.pointB = {SPARKLE_POINT_B.x * mirror, SPARKLE_POINT_B.y, SPARKLE_POINT_B.z};
        p.period = SPARKLE_PERIOD;
        p.pause = SPARKLE_PAUSE;
        p.lifetime = SPARKLE_LIFETIME;
        p.restartHook = SPARKLE_JOINT_RESTART;
        p.spawnHook = SPARKLE_JOINT_SPAWN;
        p.rateHook = SPARKLE_JOINT_RATE;
        p.rate = SPARKLE_RATE;
        p.behaviourHook = -1;
        JointPairEmitter* e = emitter_createJointPair(&p, sizeof(SparkleEmitterBytes));
        if (e == nullptr) continue;
        SparkleEmitterBytes b = {};
        b.characterId = ch->id;
        memcpy(e->extra, &b, sizeof b);
    }
}
