// The shock death's sparks: a joint-pair emitter on the dying character whose
// spawning phases each start with a fresh spark speed.
#include <cstring>

#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/viewfx.h"
#include "game/Effects/Blood/emitter.h"
#include "game/Effects/joint_pair.h"
#include "game/characters/character.h"
#include "port/port_calltrace.h"
#include "game/levels/level_callbacks.h"
#include "game/particles/particle.h"
#include "game/particles/particle.h"
#include "game/particles/particle_marks.h"

enum : s32 {
    SHOCK_SPARK_HEIGHT = 30,       // the second point, above the root joint (below with the flag)
    SHOCK_RESTART_HOOK = 6,        // charShock_initSpawn
    SHOCK_SPAWN_HOOK = 7,          // charShock_spawnArc
    SPARK_KIND = 8,                // the particle kind of the sparks
    SPARK_LIFE = 61,
    SPARK_FADE_START = 30,         // full brightness for 30 ticks, then 8 less a tick
    SPARK_FADE_RATE = 8,
    SPARK_BRIGHTNESS_BASE = 100,   // plus 0..155
    SPARK_BRIGHTNESS_SPREAD = 156,
    SPARK_SIZE_BASE = 35,          // plus 0..15
    SPARK_SIZE_SPREAD = 16,
};
static const float SPARK_GRAVITY = 0.08f;
static const float SPARK_DAMPING = 0.970408f;
static const float SPARK_GROWTH = 1.03571f;

void charShock_startEmitter(Character* ch, s32 flag) {
    JointPairParams p;
    memset(&p, 0, sizeof p);
    p.followedId = ch->id;
    p.character = ch;
    p.joint = 0;
    p.pointA = {0.0f, 0.0f, 0.0f};
    p.pointB = {0.0f, flag ? -SHOCK_SPARK_HEIGHT : SHOCK_SPARK_HEIGHT, 0.0f};
    p.flags = JOINT_PAIR_TIMED;
    p.period = 50;
    p.pause = 22;
    p.lifetime = 2000;
    p.restartHook = SHOCK_RESTART_HOOK;
    p.spawnHook = SHOCK_SPAWN_HOOK;
    p.rateHook = -1;
    p.rate = 0.35085f;
    p.jointPairClass = 0;
    p.behaviourHook = -1;
    emitter_createJointPair(&p, 0);
}

s32 charShock_initSpawn(JointPairEmitter* e) {
    e->hookValue = (350.0f + 150.0f * port_traced_random_float()) * 0.001f;
    return 1;
}

void charShock_spawnArc(Vec3f* a, Vec3f* b, Vec3f* directionA, Vec3f* directionB, JointPairEmitter* e, float s) {
    Vec3f p = {a->x + directionA->x * s, a->y + directionA->y * s, a->z + directionA->z * s};
    Vec3f q = {b->x + directionB->x * s, b->y + directionB->y * s, b->z + directionB->z * s};
    // The phase's speed factor (charShock_initSpawn) scales the flight from P to Q.
    float k = e->hookValue;
    Vec3f v = {(q.x - p.x) * k, (q.y - p.y) * k, (q.z - p.z) * k};
    s32 brightness = SPARK_BRIGHTNESS_BASE + (s32)(port_traced_random_next() % SPARK_BRIGHTNESS_SPREAD);
    float size = (float)(SPARK_SIZE_BASE + (s32)(port_traced_random_next() % SPARK_SIZE_SPREAD));
    particle_spawnKind(SPARK_KIND, &p, &v, SPARK_LIFE, size, SPARK_GROWTH, SPARK_DAMPING, SPARK_GRAVITY, brightness,
                       SPARK_FADE_START, SPARK_FADE_RATE, 0, e->head.ownerTag, e->head.list);
}
