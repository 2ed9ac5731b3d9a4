// Ambient gunfire and area effect tasks.
#include "game/objects/gunfire.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_nodes.h"
#include "game/core/geometry.h"
#include "game/core/math_random.h"
#include "game/core/placement_geometry.h"
#include "game/core/math_trig.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/impact_handlers.h"
#include "game/objects/trackers.h"
#include "game/particles/particle.h"
#include "port_calltrace.h"

// Starts and runs timed tasks that give off tracers, smoke and scatter bursts. A starting function
// fills a data struct on the stack and copies it into the block of the new task, and the update
// function casts that block back, so both must agree on its layout. The updates add a rate times
// frame time to an accumulator and take 1 off for each piece, which keeps the fraction for the
// next frame: 2.3 gives two pieces and leaves 0.3. Owner tag and list are handed down from the
// task to what it spawns.
enum : s32 {
    GUNFIRE_HOLD_CUTSCENE = 9,
    SCATTER_TASK_ROW = 4,
    SCATTER_TASK_PIECES = 5,
    SMOKE_SPRITE = 108,
    TRACER_HIT_KNOWN = 1,
};

// A factor for the direction, not a distance: the 5-unit direction that fxtask_gunfireUpdate
// passes gives a ray 10000 units long.
static const float TRACER_RAY_REACH = 2000.0f;

// Row 0 spawns nothing; rows 1 and 2 fire at the character's attached point,
// row 3 at the object's position.
const GunfireRow GunfireRows[GUNFIRE_ROWS] = {
    {1.0f, -1, -1, -1, 0, 0, 0, {0, 0, 0}},
    {0.1f, 0, 0, 0, 0, 0, 0, {0, 0, 0}},
    {0.1f, 1, 0, 0, 0, 0, 0, {0, 0, 0}},
    {0.6f, 2, 1, 1, 0, 0, 0, {0, 0, 0}},
};

// ---- Tracers ----

FxSprite* fxtask_fireTracer(const Vec3f* source, const Vec3f* direction, s32 ownerTag, s32 list, float speed,
                            float halfWidth, float halfHeight, s32 castRay, s32 alpha, s32 life, s32 hook) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = 65;
    t.variant = 0;
    t.renderPreset = 1;
    t.combinePreset = 35;
    t.life = (s16)life;
    t.colour[3] = 255;
    t.halfWidth = halfWidth;
    t.halfHeight = halfHeight;
    t.position = *source;
    // The sprite fields carry other values here: rotation holds the direction vector instead of
    // angles, and scale.y holds the speed.
    t.rotation = *direction;
    t.scale = {0.0f, speed, 0.0f};
    t.flags = 1;
    t.alpha = (u8)alpha;
    t.brightness = 255;
    // Drawn before the sprite is created, so the random sequence moves on by one even when no
    // sprite can be had.
    s32 imageFlags = (s32)(port_traced_random_next() & 3);
    FxSprite* s = fxsprite_createWhite(&t, TRACER_UPDATE, TRACER_SECOND, 0, TRACER_BUILDER, imageFlags, TRACER_EXTRA,
                                       ownerTag, list);
    if (s == nullptr) return nullptr;
    // Built locally and copied over `extra` at the end, so without a ray or an accepted hit the
    // block still holds defined zeros. TracerData has to fit in the TRACER_EXTRA bytes requested
    // above.
    TracerData d;
    memset(&d, 0, sizeof d);
    d.hook = (s8)hook;
    if (castRay) {
        // The ray reaches far along the direction (5 units long here).
        const float k = TRACER_RAY_REACH;
        float hx, hy, hz;
        s32 index = -1;
        u32 surface = 0;
        // The prop test runs only after the ray has hit, because `index` is still -1 before that.
        // When either test fails, TRACER_HIT_KNOWN stays clear, and hit and side must not be taken
        // as a result.
        if (port_traced_cast_ray(source->x, source->y, source->z, direction->x * k, direction->y * k,
                                 direction->z * k, nullptr, nullptr, &hx, &hy, &hz, nullptr, &index, &surface, 0.0f) &&
            prop_hitFlag(index)) {
            d.flags |= TRACER_HIT_KNOWN;
            d.hit = {hx, hy, hz};
            d.side = tracer_sideOf(&d.hit, source);
        }
    }
    memcpy(s->extra, &d, sizeof d);
    return s;
}

// ---- Ambient gunfire ----

// The fixed segments of source kinds 0 and 2 and which two placements of the
// level are its gunfire placements (kind 1) are level data this port does
// not hold: no source point is found, so no task starts.
s32 gunfire_sourcePoint(s32 kind, Vec3f* out) {
    (void)kind, (void)out;
    port_left_out("gunfire_sourcePoint");
    return 0;
}

// Kind 1 uses no random numbers. Other kinds draw two, but only if the character has an attached
// position; without one they fall back to the same plain position.
void gunfire_targetPoint(s32 kind, Character* ch, Vec3f* out) {
    if (kind == 1) {
        *out = {ch->posX, ch->posY, ch->posZ};
        return;
    }
    Vec3f* v = nullptr;
    if (!fxutil_attachedFxPosition(ch, &v)) {
        *out = {ch->posX, ch->posY, ch->posZ};
        return;
    }
    // A byte angle, 256 steps to the circle, and a distance of 80 to 180 place the target on a
    // ring about the shifted position, 100 units up. A value of 1 in v->x shifts the ring by -80
    // in x.
    s32 a = (s32)(port_traced_random_next() & 0xFF);
    float d = 80.0f + 100.0f * math_randomUnit();
    *out = {ch->posX - 80.0f * v->x + math_sinByte((u32)a) * d, ch->posY - 80.0f * v->y + 100.0f,
            ch->posZ - 80.0f * v->z + math_cosByte((u32)a) * d};
}

TimedTask* fxtask_gunfireAt(Character* target, s32 ownerTag, s32 list, s32 row) {
    // The unsigned cast turns a negative row into a huge number, so one comparison rejects both
    // ends of the range.
    if (target == nullptr || (u32)row >= GUNFIRE_ROWS) return nullptr;
    if (cutscene_running && cutscene_slotNumber == GUNFIRE_HOLD_CUTSCENE) return nullptr;
    const GunfireRow& r = GunfireRows[row];
    if (r.source < 0) return nullptr;
    // The draw comes after the cheap refusals, so a refused call uses up no random number. At a
    // chance of 0.1 about one call in ten goes on.
    if (!(math_randomUnit() < r.chance)) return nullptr;
    Vec3f source, aimAt;
    if (!gunfire_sourcePoint(r.source, &source)) return nullptr;
    if (r.target >= 0) gunfire_targetPoint(r.target, target, &aimAt);
    else aimAt = {target->posX, target->posY, target->posZ};
    Vec3f d = {aimAt.x - source.x, aimAt.y - source.y, aimAt.z - source.z};
    float horizontal = sqrtf(d.x * d.x + d.z * d.z);
    // With the target straight above or below there is no horizontal direction to take a yaw from.
    if (horizontal == 0.0f) return nullptr;
    AmbientGunfireTask g;
    memset(&g, 0, sizeof g);
    g.baseYaw = math_atan2(d.x, d.z);
    // Aim 1 takes only its yaw from the target. The pitch is fixed, and wide swings of about 27
    // degrees in yaw and 18 in pitch make the fire sweep rather than follow the target.
    if (r.aim == 1) {
        g.basePitch = -0.5655f;
        g.amplitude[0] = 0.4712f;
        g.amplitude[1] = 0.3141f;
        g.phase[0] = MATH_TWO_PI * math_randomUnit();
        g.phase[1] = MATH_TWO_PI * math_randomUnit();
        g.phaseSpeed[0] = 0.2f * math_randomUnit();
        g.phaseSpeed[1] = 0.15f * math_randomUnit();
    } else {
        // A target at the same height gives pitch 0, and one as far above as it is away gives
        // minus an eighth of a turn. Negative therefore means upward, also for the fixed pitch of
        // aim 1.
        g.basePitch = math_atan2(horizontal, d.y) - MATH_HALF_PI;
        // With any other aim the amplitudes keep the zeros from memset, and the shots follow the
        // straight line to the target.
        if (r.aim == 0) {
            g.amplitude[0] = 0.09f * math_randomUnit();
            g.amplitude[1] = 0.07f * math_randomUnit();
            g.phase[0] = MATH_TWO_PI * math_randomUnit();
            g.phase[1] = MATH_TWO_PI * math_randomUnit();
            g.phaseSpeed[0] = 0.5f * math_randomUnit();
            g.phaseSpeed[1] = 0.5f * math_randomUnit();
        }
    }
    g.source = source;
    // The draws give 0.2 to 0.35 shots per unit of frame time, a tracer speed of 15 to 25 and a
    // task timer of 30 to 100. They are fixed for the whole task, so each burst has its own steady
    // rhythm.
    g.rate = 0.2f + 0.15f * math_randomUnit();
    g.tracerSpeed = (150.0f + 100.0f * math_randomUnit()) * 0.1f;
    g.tracerWord = r.tracerWord;
    g.tracerFlag = r.tracerFlag;
    s32 timer = 30 + (s32)(70.0f * math_randomUnit());
    TimedTask* task = task_create(timer, -1, GUNFIRE_UPDATE, -1, TASK_FLAG_COUNTDOWN, 0, sizeof g, ownerTag, list);
    if (task != nullptr) memcpy(task->data, &g, sizeof g);
    return task;
}

void fxtask_gunfireUpdate(TimedTask* task) {
    AmbientGunfireTask* g = (AmbientGunfireTask*)task->data;
    float dt = game_frameTime;
    g->accumulator += g->rate * dt;
    if (g->accumulator > 1.0f) {
        // Kept from before the loop, because the accumulator shrinks with each shot while the
        // phase step below needs the full amount.
        float units = g->accumulator;
        while (g->accumulator > 1.0f) {
            float yaw = g->baseYaw + math_sinf(g->phase[0]) * g->amplitude[0];
            float pitch = g->basePitch + math_sinf(g->phase[1]) * g->amplitude[1];
            Vec3f dir;
            math_directionFromAngles(&dir, yaw, pitch, 5.0f);
            float halfWidth = (100.0f + 300.0f * math_randomUnit()) * 0.1f;
            float halfHeight = (300.0f + 700.0f * math_randomUnit()) * 0.1f;
            // The second argument is a range on top of the first, not an upper limit: 170 plus at
            // most 85 stays within the u8 that alpha is stored in.
            s32 alpha = math_randomRange(170, 85);
            // A word of 0x00140028 splits into base 40 and range 20.
            s32 base = (s32)(g->tracerWord & 0xFFFF), range = (s32)(g->tracerWord >> 16);
            s32 life = math_randomRange(base, range);
            fxtask_fireTracer(&g->source, &dir, task->ownerTag, task->list, g->tracerSpeed, halfWidth, halfHeight,
                              g->tracerFlag, alpha, life, -1);
            // Each shot moves the sway on by its share of the frame, so several shots in one frame
            // fan out instead of overlapping. With 2.5 units two shots are fired, each advancing
            // the phase by dt x speed / 2.5. In a frame without a shot the sway stands still.
            for (s32 i = 0; i < 2; i++) g->phase[i] += dt * g->phaseSpeed[i] / units;
            g->accumulator -= 1.0f;
        }
    }
    // Wrapping keeps the phases small, so they do not lose float precision over a long task.
    for (s32 i = 0; i < 2; i++) g->phase[i] = math_wrapRadians(g->phase[i]);
}

// ---- Smoke sources ----

void fxtask_particleSourceAt(const Vec3f* position, s32 timer, s32 ownerTag, s32 list) {
    bool endless = timer == -1;
    // Only the missing TASK_FLAG_COUNTDOWN sets an endless source apart from one started with a
    // timer of 300.
    TimedTask* task = task_create(endless ? 300 : timer, -1, SMOKE_SOURCE_UPDATE, -1,
                                  endless ? 0 : TASK_FLAG_COUNTDOWN, 0, sizeof(SmokeTaskData), ownerTag, list);
    if (task == nullptr) return;
    SmokeTaskData d = {*position, 0.0f};
    memcpy(task->data, &d, sizeof d);
}

// A rising smoke particle at the point. The template's look (white, aged,
// moved, faded and grown by a factor) is that of the game's other smoke.
static Particle* smoke_spawn(const Vec3f* at, s32 type, s32 life, s32 alpha, float size, float growth, float gravity,
                             s32 hook, s32 extraBytes, s32 ownerTag, s32 list) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.life = (s16)life;
    t.colour1[0] = t.colour1[1] = t.colour1[2] = t.colour1[3] = 255;
    t.colour2[0] = t.colour2[1] = t.colour2[2] = 255;
    t.alpha = (u8)alpha;
    t.brightness = 255;
    t.sprite = SMOKE_SPRITE;
    // PARTICLE_GROW_MULTIPLY makes this a factor, so it has to stay close to 1: 1.0224 takes a
    // size of 100 to 102.24 in one step, and the growth compounds.
    t.growFactor = growth;
    t.sizeX = t.sizeY = size;
    t.position = *at;
    t.gravity = gravity;
    t.flags = PARTICLE_AGES | PARTICLE_GRAVITY | PARTICLE_MOVES | PARTICLE_GROWS | PARTICLE_GROW_MULTIPLY |
              PARTICLE_FADES | PARTICLE_USE_OFFSET;
    // Two separate draws give four mirrorings of the one sprite, so neighbouring puffs do not look
    // alike.
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_X;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_Y;
    t.behaviourHook = (s8)hook;
    t.deathHook = -1;
    return particle_spawnFromTemplate(&t, type, nullptr, extraBytes, ownerTag, list);
}

// The puff's sideways sway: two rates of 4..8 and two amplitudes up to
// `amplitude`; `bytes` of the block are stored (the source's puffs keep no
// damping).
static void smoke_sway(Particle* p, float amplitude, float damping, u32 bytes) {
    // `bytes` must not exceed the extraBytes given to smoke_spawn for the same particle. Damping
    // is what a 12-byte copy leaves out, which is why that caller passes 0 for it.
    SineParticleData s;
    memset(&s, 0, sizeof s);
    s.rate[0] = (s8)(4 + math_randomBelow(5));
    s.rate[1] = (s8)(4 + math_randomBelow(5));
    s.amplitude[0] = amplitude * math_randomUnit();
    s.amplitude[1] = amplitude * math_randomUnit();
    s.damping = damping;
    memcpy(p->data, &s, bytes);
}

void fxtask_particleSourceUpdate(TimedTask* task) {
    SmokeTaskData* d = (SmokeTaskData*)task->data;
    // The rate is drawn anew on each call, between 0.1 and about 0.19, so puffs come irregularly,
    // one every 5 to 10 units of frame time.
    d->accumulator += (0.1f + 0.0879f * math_randomUnit()) * game_frameTime;
    while (d->accumulator > 1.0f) {
        s32 life = math_randomRange(141, 33);
        s32 alpha = math_randomRange(100, 155);
        float size = 80.0f + 71.0f * math_randomUnit();
        float gravity = 0.068f + 0.04f * math_randomUnit();
        Particle* p = smoke_spawn(&d->position, 1, life, alpha, size, 1.0224f, gravity, 25, 12, task->ownerTag,
                                  task->list);
        if (p != nullptr) smoke_sway(p, 13.0f, 0.0f, 12);
        // Taken off even when no particle could be had. Otherwise the loop would never end while
        // spawning fails.
        d->accumulator -= 1.0f;
    }
}

// The same loop as fxtask_particleSourceUpdate, but with faster, shorter-lived and more quickly
// rising puffs. Their sway is damped, so the whole SineParticleData is stored and 16 extra bytes
// are requested.
void fxtask_zoneSmokePuff(TimedTask* task) {
    SmokeTaskData* d = (SmokeTaskData*)task->data;
    d->accumulator += (0.1352f + 0.1698f * math_randomUnit()) * game_frameTime;
    while (d->accumulator > 1.0f) {
        s32 life = math_randomRange(80, 50);
        s32 alpha = math_randomRange(100, 100);
        float size = 92.0f + 80.0f * math_randomUnit();
        float gravity = 0.098f + 0.172f * math_randomUnit();
        Particle* p = smoke_spawn(&d->position, 0, life, alpha, size, 1.0210f, gravity, 22, 16, task->ownerTag,
                                  task->list);
        if (p != nullptr) smoke_sway(p, 11.0f, 0.9705f, sizeof(SineParticleData));
        d->accumulator -= 1.0f;
    }
}

// ---- Zone smoke ----

void fxtask_zoneSmoke(TimedTask* task) {
    ZoneSmokeData* d = (ZoneSmokeData*)task->data;
    // Leaving before the accumulator grows means that no backlog builds up while the zone is out
    // of view, and no burst appears when it comes back.
    if (view_isMaskedOut(d->viewRecord)) return;
    // The rate is per unit of area, so large and small zones get the same density. An area of
    // 10,000,000 gives about 0.9 to 1.9 points per unit of frame time.
    d->accumulator += (9.04e-8f + 9.87e-8f * math_randomUnit()) * d->area * game_frameTime;
    while (d->accumulator > 1.0f) {
        Vec3f at;
        float top, bottom;
        placement_randomPointXZ(d->placement, &at.x, &at.z, &top, &bottom);
        // Only the lower of the two heights is used, which puts the point on the zone's floor.
        at.y = bottom;
        fxtask_zoneSmokePuffAt(&at, task->ownerTag, task->list);
        d->accumulator -= 1.0f;
    }
}

// The puff is a timed task of update 90 with 16 data bytes (its point and
// accumulator), but how long it lasts is a number of the game's that no
// description gives: no puff starts.
void fxtask_zoneSmokePuffAt(const Vec3f* point, s32 ownerTag, s32 list) {
    (void)point, (void)ownerTag, (void)list;
    port_left_out("fxtask_zoneSmokePuffAt");
}

// ---- Spark debris area ----

void fxtask_sparkDebrisArea(TimedTask* task) {
    SparkDebrisAreaData* d = (SparkDebrisAreaData*)task->data;
    d->accumulator += (d->rateBase + math_randomUnit() * d->rateRange) * game_frameTime;
    while (d->accumulator > 1.0f) {
        Vec3f at, direction;
        placement_randomPoint(d->placement, &at);
        // The length is part of the result: the direction vector is 0 to 6 units long, not
        // normalised.
        const float length = 6.0f * math_randomUnit();
        const s32 yaw = (s32)(port_traced_random_next() & 0xFF);
        // In byte angles, 256 to a full turn, this spans -64 to 64, a quarter turn either side of
        // level, while the yaw covers the whole circle.
        const s32 pitch = 64 - math_randomRange(0, 128);
        math_directionFromByteAngles(yaw, pitch, &direction, length);
        fxtask_sparkDebrisAt(&at, &direction, task->ownerTag, task->list);
        d->accumulator -= 1.0f;
    }
}

// Known only in part: of its spark particle and its short light nothing is
// given, of its 5 + random 0..7 model particles (model 27, flags 0x21E8) not
// their size, scale, alpha or handlers. Nothing is thrown.
void fxtask_sparkDebrisAt(const Vec3f* point, const Vec3f* direction, s32 ownerTag, s32 list) {
    (void)point, (void)direction, (void)ownerTag, (void)list;
    port_left_out("fxtask_sparkDebrisAt");
}

// ---- Scatter at a character ----

void fxtask_scatterAtCharacter(Character* ch, s32 timer, s32 ownerTag, s32 list) {
    // A cutscene only prevents the start; fxtask_scatterUpdate does not look at it, so a task
    // already running goes on.
    if (cutscene_running) return;
    TimedTask* task = task_create(timer, -1, SCATTER_TASK_UPDATE, -1, TASK_FLAG_COUNTDOWN, 0,
                                  sizeof(ScatterTaskData), ownerTag, list);
    if (task == nullptr) return;
    GroundHit ground;
    collision_loadCharacterGround(&ground, ch);
    s32 kind = collision_surfaceKind(ground.surface);
    // Position and surface are taken once, so the bursts stay where the character stood even if it
    // walks away. floorY rather than posY keeps them on the ground when the character is above it.
    ScatterTaskData d = {ch->posX, ch->floorY, ch->posZ, (kind == 15 || kind == 17) ? 1 : 0, 0.0f};
    memcpy(task->data, &d, sizeof d);
}

void fxtask_scatterUpdate(TimedTask* task) {
    ScatterTaskData* d = (ScatterTaskData*)task->data;
    // At a frame time of 1 the first burst comes on the sixth update, when the sum reaches 1.05,
    // and 0.05 is carried over.
    d->accumulator += 0.175f * game_frameTime;
    while (d->accumulator > 1.0f) {
        const Vec3f at = {d->x, d->floor, d->z};
        float radius = 15.0f + 25.0f * math_randomUnit();
        // The surface flag travels in a pointer argument as the plain number 0 or 1. It is not an
        // address and must not be dereferenced.
        scatter_fan(0, 255, SCATTER_TASK_PIECES, SCATTER_TASK_ROW, &at, radius, 0.0f,
                    (void*)(uintptr_t)d->surfaceFlag, 0, task->ownerTag);
        d->accumulator -= 1.0f;
    }
}
