// The small effects that ride on a character beside its joint beam: a glow that circles with the character, pulsing
// in size and alpha, and a trail of sprite particles dropped along the way the character moves.

#include "game/core/math_random.h"
#include "game/levels/eye_effects.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/flow/lifecycle.h"
#include "game/particles/particle.h"
#include "port_calltrace.h"

namespace {

// Runs two effects tied to a held character: one glow particle placed on the character every time
// its hook runs, and a timed task that drops short-lived particles between the character's last
// position and its present one. Each start function fills the handler tables, creates its object
// and binds a CharacterRef in the object's data. The update code checks that reference before
// reading the character, and the message handlers keep it right or end the object.
constexpr float ORBIT_RATES[3] = {0.263f, 0.303f, 0.25f};
constexpr float ORBIT_START_SIZE = 250.0f;
constexpr float ORBIT_SIZE_BASE = 780.0f;
constexpr float ORBIT_SIZE_SWING = 243.0f;
constexpr float ORBIT_ALPHA_BASE = 200.0f;
constexpr float ORBIT_ALPHA_SWING = 50.0f;
constexpr float TRAIL_RATE_BASE = 0.109f;
constexpr float TRAIL_RATE_RANDOM = 0.284f;
constexpr float TRAIL_DRIFT = 0.333f;

// The look of both (the choices of this port): the soft glow that the
// character sparkles leave, white.
enum : s32 {
    GLOW_SPRITE = 121,
    GLOW_GEOMETRY = 0x200005,
    ORBIT_LIFE = 300,
    ORBIT_TYPE = 1,
    TRAIL_ALPHA = 80,
    TRAIL_ALPHA_SPREAD = 71,
    TRAIL_LIFE = 60,
    TRAIL_LIFE_SPREAD = 31,
    TRAIL_FADE_TICKS = 40,   // the last ticks fade: alpha at most 2 x the ticks left
    TRAIL_FADE_RATE = 2,
    TRAIL_OWNER_TAG = 255,
    TRAIL_LIST = 1,
};
constexpr float TRAIL_SIZE_BASE = 60.0f;
constexpr float TRAIL_SIZE_RANDOM = 60.0f;


u32 mirrorBits() {
    u32 bits = (port_traced_random_next() & 1) ? PARTICLE_MIRROR_X : 0;
    if (port_traced_random_next() & 1) bits |= PARTICLE_MIRROR_Y;
    return bits;
}

void glowTemplate(ParticleTemplate* t, const Vec3f& at) {
    memset(t, 0, sizeof *t);
    t->geometrySet = GLOW_GEOMETRY;
    t->colour1[0] = t->colour1[1] = t->colour1[2] = t->colour1[3] = 255;
    t->colour2[0] = t->colour2[1] = t->colour2[2] = 255;
    t->alpha = 255;
    t->brightness = 255;
    t->sprite = GLOW_SPRITE;
    t->growFactor = 1.0f;
    t->position = at;
    // The memset leaves 0 here, which is itself a table index, so the hooks are set to -1 to name
    // none.
    t->behaviourHook = t->deathHook = t->preDrawHook = -1;
    t->viewMask = 255;
}

// Brings a phase below a full turn, 6.5 becoming about 0.217. Only the upper end is handled, which
// is enough because phases start at 0 or above and the rates are positive.
float wrap(float phase) {
    while (phase >= MATH_TWO_PI) phase -= MATH_TWO_PI;
    return phase;
}

// Runs at every start, not just the first; it writes the same four entries again, so repeating it
// changes nothing.
void registerOnce() { dbobj_registerEyeEffects(); }

}  // namespace

// The particle and the task carry only these index numbers, so the tables must be filled before
// either is created.
void dbobj_registerEyeEffects() {
    particle_hookTables.hooks[ORBIT_PARTICLE_HOOK] = dbobj_orbitParticleHook;
    particle_hookTables.message[ORBIT_PARTICLE_CLASS] = dbobj_onOrbitParticleMessage;
    task_updateHandlers[TRAIL_TASK_UPDATE] = dbobj_updateTrailTask;
    task_messageHandlers[TRAIL_TASK_KIND] = dbobj_onTrailTaskMessage;
}

// ---- Orbit particle ----

Particle* dbobj_startOrbitParticle(Character* ch) {
    if (ch == nullptr) return nullptr;
    registerOnce();
    ParticleTemplate t;
    glowTemplate(&t, {ch->posX, ch->posY, ch->posZ});
    t.life = ORBIT_LIFE;
    t.sizeX = t.sizeY = ORBIT_START_SIZE;
    t.flags = PARTICLE_AGES | PARTICLE_CLASS_HANDLERS | mirrorBits();
    t.behaviourHook = ORBIT_PARTICLE_HOOK;
    t.handlerClass = ORBIT_PARTICLE_CLASS;
    OrbitParticleData d;
    memset(&d, 0, sizeof d);
    dbobj_bind(&d.ref, ch);
    for (float& phase : d.phase) phase = math_randomUnit() * MATH_TWO_PI;
    Particle* p = particle_spawn(&t, ORBIT_TYPE, sizeof d, TRAIL_OWNER_TAG, TRAIL_LIST);
    // The data is made ready in a local and copied only if a particle was given; the caller gets
    // null otherwise.
    if (p != nullptr) memcpy(p->data, &d, sizeof d);
    return p;
}

s32 dbobj_orbitParticleHook(Particle* p, const Vec3f*, s32) {
    OrbitParticleData* d = (OrbitParticleData*)p->data;
    if (!dbobj_refValid(&d->ref)) return 0;
    const Character* ch = d->ref.ch;
    p->t.position = {ch->posX, ch->posY, ch->posZ};
    // Each phase has its own rate and random start, so width, height and alpha do not pulse in
    // step.
    for (s32 i = 0; i < 3; i++) d->phase[i] = wrap(d->phase[i] + game_frameTime * ORBIT_RATES[i]);
    // The size swings between 537 and 1023.
    p->t.sizeX = ORBIT_SIZE_SWING * math_sinf(d->phase[0]) + ORBIT_SIZE_BASE;
    p->t.sizeY = ORBIT_SIZE_SWING * math_sinf(d->phase[1]) + ORBIT_SIZE_BASE;
    // The alpha stays between 150 and 250, so the cast to a byte loses only the fraction.
    p->t.alpha = (u8)(s32)(ORBIT_ALPHA_SWING * math_sinf(d->phase[2]) + ORBIT_ALPHA_BASE);
    return 1;
}

// The record messages without a side: 0 and 67 about the character end it,
// 45 follows the swap.
void dbobj_onOrbitParticleMessage(ObjectHeader* inst, void* data, s32 message) {
    OrbitParticleData* d = (OrbitParticleData*)((Particle*)inst)->data;
    if (dbobj_refMessage(&d->ref, data, message, DBOBJ_NO_SIDE)) object_kill(inst);
}

// ---- Trail task ----

TimedTask* dbobj_startTrailTask(Character* ch) {
    if (ch == nullptr) return nullptr;
    registerOnce();
    TimedTask* t = task_create(TRAIL_TASK_TIMER, -1, TRAIL_TASK_UPDATE, -1, 0, TRAIL_TASK_KIND, sizeof(TrailTaskData),
                               TRAIL_OWNER_TAG, TRAIL_LIST);
    if (t == nullptr) return nullptr;
    TrailTaskData* d = (TrailTaskData*)t->data;
    memset(d, 0, sizeof *d);
    dbobj_bind(&d->ref, ch);
    // Without this the first update would take the zeroed position as its start and strew
    // particles from the world origin to the character.
    d->last = {ch->posX, ch->posY, ch->posZ};
    return t;
}

namespace {

void trailParticle(TimedTask* task, const Vec3f& from, const Vec3f& move) {
    // One fraction serves all three axes, which keeps the point on the straight line of the move.
    float k = math_randomUnit();
    ParticleTemplate t;
    glowTemplate(&t, {from.x + move.x * k, from.y + move.y * k, from.z + move.z * k});
    float drift = TRAIL_DRIFT * game_frameTime;
    t.velocity = {move.x * drift, move.y * drift, move.z * drift};
    t.sizeX = TRAIL_SIZE_BASE + TRAIL_SIZE_RANDOM * math_randomUnit();
    t.sizeY = TRAIL_SIZE_BASE + TRAIL_SIZE_RANDOM * math_randomUnit();
    t.flags = PARTICLE_AGES | PARTICLE_MOVES | PARTICLE_FADES | mirrorBits();
    t.alpha = (u8)(TRAIL_ALPHA + (s32)math_randomBelow(TRAIL_ALPHA_SPREAD));
    t.life = (s16)(TRAIL_LIFE + (s32)math_randomBelow(TRAIL_LIFE_SPREAD));
    t.fadeStart = TRAIL_FADE_TICKS;
    t.fadeRate = TRAIL_FADE_RATE;
    particle_spawn(&t, ORBIT_TYPE, 0, task->ownerTag, task->list);
}

}  // namespace

void dbobj_updateTrailTask(TimedTask* task) {
    TrailTaskData* d = (TrailTaskData*)task->data;
    if (!dbobj_refValid(&d->ref)) {
        // The update stops here because the record may already belong to another character, whose
        // position must not be read.
        task->timer = -1;
        return;
    }
    const Character* ch = d->ref.ch;
    Vec3f from = d->last;
    d->last = {ch->posX, ch->posY, ch->posZ};
    Vec3f move = {d->last.x - from.x, d->last.y - from.y, d->last.z - from.z};
    // The accumulator carries the part below one particle to later frames: from 0.9, a draw of 0.5
    // and a frame time of 1 add 0.251, which makes one particle and leaves 0.151.
    d->accumulator += (TRAIL_RATE_RANDOM * math_randomUnit() + TRAIL_RATE_BASE) * game_frameTime;
    // This does not depend on movement: a character standing still has a zero move, so its
    // particles appear on the spot without velocity.
    while (d->accumulator > 1.0f) {
        trailParticle(task, from, move);
        d->accumulator -= 1.0f;
    }
}

void dbobj_onTrailTaskMessage(TimedTask* task, void* data, s32 message) {
    TrailTaskData* d = (TrailTaskData*)task->data;
    // The stop request is answered here through dbobj_refMessage; other messages go to the task
    // module's handler, which gets pointers to the record and id fields so that it can rewrite
    // them.
    if (message == DBOBJ_MSG_STOP) {
        if (dbobj_refMessage(&d->ref, data, message, DBOBJ_NO_SIDE)) object_kill((ObjectHeader*)task);
        return;
    }
    task_handleRefMessage(data, message, (void**)&d->ref.ch, &d->ref.id, task);
}

void dbobj_flashAtJoint(Character*, s32, s32, s32, s32) { port_left_out("dbobj_flashAtJoint"); }
// The shot from a side's joint is gated by the character's shot readiness
// word, whose place in the character record is not known.
void dbobj_fireFromJoint(Character*, s32, s32, s32) { port_left_out("dbobj_fireFromJoint"); }
void dbobj_charfxTwinLights(Character*) { port_left_out("dbobj_charfxTwinLights"); }
