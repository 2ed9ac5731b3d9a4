// The shock death's sparks: a joint-pair emitter on the dying character whose
// spawning phases each start with a fresh spark speed.
#include <cstring>

#include "game/Effects/effects_pending.h"
#include "game/Effects/joint_pair.h"
#include "game/characters/character.h"
#include "port/port_calltrace.h"
#include "game/levels/level_callbacks.h"

enum : s32 {
    SHOCK_SPARK_HEIGHT = 30,       // the second point, above the root joint (below with the flag)
    SHOCK_RESTART_HOOK = 6,        // charShock_initSpawn
    SHOCK_SPAWN_HOOK = 7,          // charShock_spawnArc
};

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
