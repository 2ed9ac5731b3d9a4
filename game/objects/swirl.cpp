// Swirling debris. See swirl.h.
#include "game/objects/swirl.h"

#include <cmath>
#include <cstring>

#include "game/Effects/MassFx/massfx.h"
#include "game/core/math_random.h"
#include "game/objects/screenimg.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/SceneShake/sceneshake.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/Bubbles/bubbles.h"
#include "game/Effects/LevelTasks/leveltasks.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/timed_task.h"
#include "game/flow/lifecycle.h"
#include "game/objects/partmodel.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

namespace {

// Sends model particles from one point to another, circling a point that moves along the straight
// line between the two. swirl_startTask makes a timed task whose update, swirl_update, adds up a
// launch fraction and calls swirl_spawn for pieces that cross behind the player. Once spawned, a
// piece is moved by swirl_motion, while swirl_behaviour sets its alpha and sound and
// swirl_onMessage freezes or kills it. The state they share is the SwirlPiece kept in the
// particle's extra bytes.
enum : s32 {
    PIECE_LIFE = 300,
    TASK_TIMER = 300,
    SOUND_NEAR = 10000,
    SOUND_FAR = 20000,
};

constexpr float FADE_NEAR = 500.0f;   // invisible within this of player 0
constexpr float FADE_FAR = 1200.0f;   // opaque from here on
constexpr float SOUND_REACH = 200.0f;
constexpr float SPIN_MIN = -10.9515f, SPIN_RANGE = 21.903f;

SwirlPiece* pieceOf(ModelParticle* p) { return (SwirlPiece*)p->extra; }
SwirlTaskData* taskDataOf(TimedTask* task) { return (SwirlTaskData*)task->data; }

// The sound word: the sound id in the low half, the playing handle in the
// high half.
u16 soundId(u32 word) { return (u16)word; }
// Zero means that no sound has been started yet, which swirl_behaviour takes as leave to start
// one.
u16 soundHandle(u32 word) { return (u16)(word >> 16); }

}  // namespace

// models and factors share one index, and count bounds the random pick, so the zero-filled tail of
// the first set is not chosen.
const SwirlModelSet swirl_modelSets[SWIRL_MODEL_SETS] = {
    {3, {9, 10, 11}, {1.0f, 1.0f, 1.0f}},
    {16,
     {6, 7, 8, 35, 36, 37, 45, 46, 82, 168, 169, 170, 171, 190, 191, 149},
     {0.2f, 0.1f, 0.1f, 0.025f, 0.025f, 0.08f, 0.2f, 0.2f, 0.1f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.35f, 0.2f}},
};

const SwirlPreHook swirl_preHooks[SWIRL_PRE_HOOKS] = {swirl_takeOneShot};

ModelParticle* swirl_spawn(const Vec3f* centre, const Vec3f* target, s32 model, s32 fade, float speed,
                           float timeFactor, float size, s32 sound, s32 ownerTag, s32 list) {
    Vec3f direction = {target->x - centre->x, target->y - centre->y, target->z - centre->z};
    float distance = 0.0f;
    // Coinciding points give no direction to fly in, so no piece is made.
    if (!vec_normalize(&direction, &direction, &distance, nullptr) || distance == 0.0f) return nullptr;
    SwirlPiece d;
    memset(&d, 0, sizeof d);
    // With timeFactor at 1 / speed the timer ends as the line point reaches the target: a distance
    // of 600 at speed 10 gives 60 units of 10 each.
    d.timer = distance * timeFactor;
    d.track[0] = centre->x, d.track[1] = centre->y, d.track[2] = centre->z;
    d.angle = math_randomUnit() * MATH_TWO_PI;
    d.angleSpeed = 0.08f + 0.2f * math_randomUnit();
    if (port_traced_random_next() & 1) d.angleSpeed = -d.angleSpeed;
    d.radius = 13.0f + 21.0f * math_randomUnit();
    // A random heading for the upright plane in which the piece circles. It is independent of the
    // flight direction, so the circle may lie at an angle to the line.
    const float plane = math_randomUnit() * MATH_TWO_PI;
    d.planeCos = math_cosf(plane);
    d.planeSin = math_sinf(plane);
    d.state = (fade ? SWIRL_FADE : 0) | (sound != 0 ? SWIRL_SOUND : 0);

    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.groundOffset = 1.0f;
    t.bounce = 1.0f;
    t.width = t.height = size;
    for (float& r : t.rotation) r = 360.0f * math_randomUnit();
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.position[0] = centre->x, t.position[1] = centre->y, t.position[2] = centre->z;
    t.velocity[0] = direction.x * speed, t.velocity[1] = direction.y * speed, t.velocity[2] = direction.z * speed;
    // Spin about axes 0 and 2 falls between -10.9515 and 10.9515; axis 1 keeps the zero from
    // memset.
    t.spin[0] = SPIN_MIN + SPIN_RANGE * math_randomUnit();
    t.spin[2] = SPIN_MIN + SPIN_RANGE * math_randomUnit();
    t.flags = 0x14900;
    t.life = PIECE_LIFE;
    t.modelId = (u16)model;
    t.handlerSet = SWIRL_HANDLER_SET;
    t.alpha = 255;
    t.motionHandler = SWIRL_MOTION;
    t.behaviourHandler = SWIRL_BEHAVIOUR;
    t.matrixHandler = 2;
    t.drawHook = -1;
    t.lightMode = 2;
    t.fadeStart = 1;
    t.fadeRate = 255;
    t.soundWord = (u32)sound;
    ModelParticle* p = partmodel_spawnFromTemplate(&t, 3, 255, nullptr, sizeof d, ownerTag, list);
    // The extra bytes exist only once the particle does, so the state is built locally and copied
    // in here.
    if (p != nullptr) memcpy(p->extra, &d, sizeof d);
    return p;
}

// Returns 0 once the timer has run out, before anything is moved, and 1 otherwise.
s32 swirl_motion(ModelParticle* p) {
    SwirlPiece* d = pieceOf(p);
    ModelParticleTemplate* t = &p->t;
    const float f = game_frameTime;
    d->timer -= f;
    if (d->timer <= 0.0f) return 0;
    // The offset is kept out of track, which follows the straight line alone; adding it there
    // would build up from frame to frame.
    const float a = math_sinf(d->angle) * d->radius, b = math_cosf(d->angle) * d->radius;
    for (s32 i = 0; i < 3; i++) d->track[i] += t->velocity[i] * f;
    t->position[0] = d->track[0] + a * d->planeCos;
    t->position[1] = d->track[1] + b;
    t->position[2] = d->track[2] - a * d->planeSin;
    d->angle += d->angleSpeed * f;
    for (s32 i = 0; i < 3; i++) t->rotation[i] += t->spin[i] * f;
    return 1;
}

// Pieces launched by swirl_update have neither flag and leave at once, without the distance being
// worked out.
s32 swirl_behaviour(ModelParticle* p) {
    SwirlPiece* d = pieceOf(p);
    if (!(d->state & (SWIRL_FADE | SWIRL_SOUND))) return 1;
    ModelParticleTemplate* t = &p->t;
    const float* player = player_getPosition(0);
    const float dx = t->position[0] - player[0], dy = t->position[1] - player[1], dz = t->position[2] - player[2];
    const float distance = sqrtf(dx * dx + dy * dy + dz * dz);
    if (d->state & SWIRL_FADE) {
        // Between the two limits alpha rises linearly: at 850 it is 350 / 700 * 255, cut to 127.
        if (distance < FADE_NEAR) t->alpha = 0;
        else if (distance < FADE_FAR) t->alpha = (u8)(s32)((distance - FADE_NEAR) / (FADE_FAR - FADE_NEAR) * 255.0f);
        else t->alpha = 255;
    }
    if ((d->state & SWIRL_SOUND) && !(d->state & SWIRL_SOUND_FROZEN)) {
        const s32 x = math_truncToInt(t->position[0]), y = math_truncToInt(t->position[1]),
                  z = math_truncToInt(t->position[2]);
        const u16 handle = soundHandle(t->soundWord);
        // A sound starts within 200 units of player 0. If the returned handle is 0, the next call
        // in reach tries again; a non-zero handle is kept and only its panning follows the piece.
        if (handle == 0 && distance < SOUND_REACH) {
            const s32 volume = 16384 + (s32)(port_traced_random_next() & 16383);
            const u16 started = (u16)sound_playAt(soundId(t->soundWord), volume, 0, 0, 0, x, y, z, SOUND_NEAR,
                                                  SOUND_FAR);
            // The id must stay in the low half, since the whole word is replaced.
            t->soundWord = (u32)started << 16 | soundId(t->soundWord);
        } else if (handle != 0) {
            sound_setPanFromPosition(handle, x, y, z);
        }
    }
    return 1;
}

void swirl_onMessage(ModelParticle* p, void*, s32 message) {
    if (message == SWIRL_MSG_FREEZE) {
        p->t.motionHandler = 0;
        // A frozen piece fades by distance even if it was spawned without SWIRL_FADE, and its
        // sound is neither started nor panned from then on.
        pieceOf(p)->state |= SWIRL_FADE | SWIRL_SOUND_FROZEN;
    } else if (message == SWIRL_MSG_KILL) {
        object_kill(&p->head);
    }
}

// ---- The task ----

TimedTask* swirl_startTask(Player* owner, s32 hookIndex, s32 modelSet, s32 ownerTag, s32 list) {
    // hookIndex is -1 for no hook. The hook and model set numbers are checked in swirl_update, not
    // here.
    TimedTask* task = task_create(TASK_TIMER, -1, SWIRL_TASK_UPDATE, -1, 0, 0, sizeof(SwirlTaskData), ownerTag, list);
    if (task == nullptr) return nullptr;
    SwirlTaskData* d = taskDataOf(task);
    memset(d, 0, sizeof *d);
    d->owner = owner;
    d->preHook = (s8)hookIndex;
    d->modelSet = (u8)modelSet;
    return task;
}

void swirl_update(TimedTask* task) {
    SwirlTaskData* d = taskDataOf(task);
    if (d->preHook != -1) {
        // The unsigned cast makes negative values other than -1 fail this test too.
        if ((u32)d->preHook >= SWIRL_PRE_HOOKS)
            port_fatal("swirl task: pre-hook %d outside its table", (int)d->preHook);
        // A hook that returns 0 skips the whole update, so the accumulator does not grow.
        if (swirl_preHooks[d->preHook](task) == 0) return;
    }
    // Grows by 0.051 to 0.204 per unit of frame time, about one piece every 8 units on average.
    d->accumulator += (0.051f + 0.153f * math_randomUnit()) * game_frameTime;
    if (d->accumulator <= 1.0f) return;
    if (d->modelSet >= SWIRL_MODEL_SETS) port_fatal("swirl task: model set %d outside its table", (int)d->modelSet);
    const SwirlModelSet& set = swirl_modelSets[d->modelSet];
    const s32 player = d->owner->playerNumber;
    const float* at = player_getPosition(player);
    // Byte angles have 256 steps to the circle, so the 21 steps used below put the two ends about
    // 30 degrees to either side of straight behind.
    const s32 behind = (s32)((player_getHeadingDegrees(player) + 180.0f) * MATH_DEG_TO_BYTE_ANGLE) & 0xFF;
    while (d->accumulator > 1.0f) {
        Vec3f ends[2];
        for (s32 side = 0; side < 2; side++) {
            float dx, dz;
            math_polarXZByte(behind + (side == 0 ? 21 : -21), &dx, &dz, 254.0f + 381.0f * math_randomUnit());
            const float dy = -133.0f + 212.0f * math_randomUnit();
            ends[side] = {at[0] + dx, at[1] + dy, at[2] + dz};
        }
        // A coin toss decides which side the piece starts from.
        const s32 from = (port_traced_random_next() & 1) ? 1 : 0;
        const s32 entry = (s32)math_randomBelow((u32)set.count);
        const float speed = 5.0f + 10.0f * math_randomUnit();
        const float size = (0.075f + 0.075f * math_randomUnit()) * set.factors[entry];
        swirl_spawn(&ends[from], &ends[1 - from], set.models[entry], 0, speed, 1.0f / speed, size, 0, task->ownerTag,
                    task->list);
        // The remainder carries over: 2.3 launches two pieces and leaves 0.3.
        d->accumulator -= 1.0f;
    }
}
