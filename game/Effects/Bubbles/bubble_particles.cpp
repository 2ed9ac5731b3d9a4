// The wobbling particles themselves: the behaviour hooks that run the
// oscillators of wobble.cpp on a particle and end it at a ceiling or the
// liquid's surface, the spawners that build their templates, the bubble
// column task and the character ray filter of this file.
#include <cstring>

#include "game/Effects/Bubbles/bubble_particles.h"
#include "game/Effects/Bubbles/wobble.h"
#include "game/characters/character.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_nodes.h"
#include "game/core/geometry.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/levels/area_spawner.h"
#include "game/levels/placement.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle_presets.h"
#include "game/particles/particle.h"
#include "game/particles/particle_marks.h"
#include "game/player/player_camera.h"
#include "port_calltrace.h"

namespace {

// The hook numbers are stored in behaviourHook as a signed byte. The hook picks how the particle's
// data block is read, so a spawner must pair each number with the block type its hook casts to.
enum : s32 {
    BUBBLE_SPRITE = 47,
    BUBBLE_TYPE = 2,            // particle type of every bubble
    SURFACE_KIND_LIQUID = 3,    // a ceiling of this kind is a liquid's surface
    BUBBLE_HOOK_RISE = 4,
    BUBBLE_HOOK_DRIFT = 20,
    BUBBLE_HOOK_DRIFT_SURFACE = 21,
    COLUMN_LIFE = 300,
    VENT_HOOK_SWING = 12,
};

// A vent with no player inside this distance makes no puffs at all.
const float VENT_PLAYER_REACH = 3000.0f;
// Compared with the travel time alone; see the life computed in vent_puffUpdate.
const float VENT_LONGEST_LIFE = 500.0f;

const float RIPPLE_SCALE = 0.2f;             // of the particle's size
const float RIPPLE_CHANCE = 0.2f;            // a drifting bubble's ripple at the surface
const float CEILING_SEARCH = 19500.0f;       // above a drifting bubble's start
const float CEILING_FALLBACK = 10000.0f;

// The oscillator steps work on this plain copy, not on the particle, so a hook has to hand the
// result back with body_back or the step is lost.
WobbleBody body_of(const Particle* p) {
    const ParticleTemplate& t = p->t;
    return {t.sizeX, t.sizeY, t.position, t.offset, t.velocity, t.flags};
}

// Must write the same six values that body_of reads; a field added to one needs adding to the
// other.
void body_back(Particle* p, const WobbleBody& b) {
    ParticleTemplate& t = p->t;
    t.sizeX = b.sizeX, t.sizeY = b.sizeY;
    t.position = b.position;
    t.offset = b.sway;
    t.velocity = b.velocity;
    t.flags = b.flags;
}

// A ripple where the particle met the liquid's surface (the ceiling it found).
void bubble_ripple(Particle* p) {
    // Reads the ground hit stored in the particle, so a ceiling search has to fill it first. Under
    // any other kind of surface the bubble ends without a ripple.
    if (collision_surfaceKind(p->ground.surface) != SURFACE_KIND_LIQUID) return;
    // The sway offset is added because the bubble is seen beside its path, while the height comes
    // from the ceiling, not from the bubble, which may already be past it.
    const Vec3f at = {p->t.position.x + p->t.offset.x, p->ground.height, p->t.position.z + p->t.offset.z};
    particle_spawnColouredQuad(particle_levelSetting(), p->t.alpha, p->ground.tri, &at, RIPPLE_SCALE * p->t.sizeX,
                               p->head.ownerTag, p->head.list);
}

// The common part of the templates.
void bubble_template(ParticleTemplate* t, u16 typeWord, s32 life, float size, const Vec3f* position,
                     const Vec3f* velocity, float gravity, u32 flags, u8 prim, u8 env, s32 hook) {
    // Clears everything, so callers set alpha, fade and colours after this call, not before.
    memset(t, 0, sizeof *t);
    t->geometrySet = 0x200005;
    t->renderPreset = typeWord;
    t->life = (s16)life;
    t->brightness = 0xFF;
    t->sprite = BUBBLE_SPRITE;
    t->sizeX = t->sizeY = size;
    t->position = *position;
    t->velocity = *velocity;
    t->gravity = gravity;
    t->flags = flags;
    // Two separate random bits, so each axis is mirrored half the time and four looks come from
    // one sprite. It has to follow the assignment of flags, which would wipe the bits.
    if (port_traced_random_next() & 1) t->flags |= PARTICLE_MIRROR_X;
    if (port_traced_random_next() & 1) t->flags |= PARTICLE_MIRROR_Y;
    t->primMode = prim, t->envMode = env;
    t->behaviourHook = (s8)hook;
    // The memset left 0 in both hook fields, so -1 has to be written explicitly.
    t->deathHook = -1;
    t->preDrawHook = -1;
}

// Each axis gets its own amplitude, 0.15 to 0.40 of the base size, so width and height swell
// differently. A base of 60 gives 9 to 24.
void bubble_sizeOscillators(float base, u8* rate, float* amp) {
    rate[0] = (u8)math_randomRange(4, 4);
    rate[1] = (u8)math_randomRange(4, 4);
    amp[0] = (0.15f + 0.25f * math_randomUnit()) * base;
    amp[1] = (0.15f + 0.25f * math_randomUnit()) * base;
}

void bubble_wobbleData(WobbleData* w, float base, float swayLimit, float swayScale, float ceiling) {
    memset(w, 0, sizeof *w);
    w->baseSize = base;
    bubble_sizeOscillators(base, w->sizeRate, w->sizeAmp);
    w->swayLimit = swayLimit;
    w->swayScale = swayScale;
    w->swayRate[0] = (u8)math_randomRange(4, 4);
    w->swayRate[1] = (u8)math_randomRange(4, 4);
    // Sway stays small beside the size: 0.08 to 0.18 of the base, so 4 to 9 for a base of 50.
    w->swayAmp[0] = (0.08f + 0.1f * math_randomUnit()) * base;
    w->swayAmp[1] = (0.08f + 0.1f * math_randomUnit()) * base;
    w->ceiling = ceiling;
}

}  // namespace

// ---- Behaviour hooks ----

s32 bubble_wobble(Particle* p, const Vec3f*, s32) {
    WobbleBody b = body_of(p);
    // The step's answer is passed on as the hook's own: 0 ends the particle. The data block must
    // be a WobbleData.
    const s32 keep = bubble_wobbleStep((WobbleData*)p->data, &b);
    body_back(p, b);
    return keep;
}

s32 bubble_riseToSurface(Particle* p, const Vec3f* oldPosition, s32 view) {
    if (bubble_wobble(p, oldPosition, view) == 0) return 0;
    // Only a climbing bubble can meet a ceiling, so the search is saved for the others.
    if (!(p->t.velocity.y > 0.0f)) return 1;
    // The search runs from the height before this move up to the present one, at the swayed x and
    // z. It covers just this step's climb, so a fast bubble cannot jump over a thin ceiling.
    const Vec3f from = {p->t.position.x + p->t.offset.x, oldPosition->y, p->t.position.z + p->t.offset.z};
    // Outside the world there is nothing to search, and the bubble ends here;
    // bubble_driftToSurface keeps its bubble in the same case.
    if (!math_insideWorldBounds(&from)) return 0;
    if (!collision_findCeiling(&from, 0, &p->ground, p->t.position.y)) return 1;
    // Comes after the search, which has just filled the hit that the ripple reads.
    bubble_ripple(p);
    return 0;
}

// Never ends the puff itself: the answer is 1 whatever the step does, so the puff lasts for its
// template's life.
s32 vent_swing(Particle* p, const Vec3f*, s32) {
    WobbleBody b = body_of(p);
    vent_swingStep((SwingWobbleData*)p->data, &b);
    body_back(p, b);
    return 1;
}

s32 bubble_drift(Particle* p, const Vec3f*, s32) {
    WobbleBody b = body_of(p);
    bubble_driftStep((DriftWobbleData*)p->data, &b);
    body_back(p, b);
    return 1;
}

s32 bubble_driftToSurface(Particle* p, const Vec3f* oldPosition, s32 view) {
    bubble_drift(p, oldPosition, view);
    // A sinking bubble is kept without a search; one with zero vertical speed goes on to the test.
    if (p->t.velocity.y < 0.0f) return 1;
    DriftWobbleData* w = (DriftWobbleData*)p->data;
    // The search is done once and its height kept in the block, so a bubble that later drifts
    // under another ceiling still ends at the first one. While out of bounds or with nothing
    // found, the value stays unknown and the next call tries again.
    if (w->ceiling == WOBBLE_CEILING_UNKNOWN) {
        if (!math_insideWorldBounds(&p->t.position)) return 1;
        if (!collision_findCeiling(&p->t.position, 0, &p->ground, p->t.position.y + CEILING_SEARCH)) return 1;
        w->ceiling = p->ground.height;
    }
    if (p->t.position.y < w->ceiling) return 1;
    // The bubble ends whether or not it ripples; about one in five does, and then only at a
    // liquid.
    if (math_randomUnit() < RIPPLE_CHANCE) bubble_ripple(p);
    return 0;
}

// ---- Spawners ----

Particle* bubble_spawn(const Vec3f* position, const Vec3f* velocity) {
    ParticleTemplate t;
    // Life is 30 to 54 and alpha 100 to 200. The draws share one random sequence, so reordering
    // them changes the values that follow.
    const s32 life = 30 + (s32)math_randomBelow(25);
    const s32 alpha = 100 + (s32)math_randomBelow(101);
    const float base = 49.0f + 20.0f * math_randomUnit();
    const float gravity = (108.0f + 254.0f * math_randomUnit()) * 0.001f;
    bubble_template(&t, 0x0C01, life, base, position, velocity, gravity, 0x3207, 5, 5, BUBBLE_HOOK_RISE);
    t.alpha = (u8)alpha;
    t.fadeStart = 30, t.fadeRate = 8;
    WobbleData w;
    bubble_wobbleData(&w, base, 4.0f, 0.25f, 1000.0f);
    Particle* p = particle_spawnUnowned(&t, BUBBLE_TYPE, sizeof w);
    // The block is copied in only once the particle exists; a null result goes back to the caller
    // as it is.
    if (p != nullptr) memcpy(p->data, &w, sizeof w);
    return p;
}

Particle* bubble_spawnDrifting(const Vec3f* position, const Vec3f* velocity, const GroundHit* attachment, s32 life,
                               s32 alpha, s32 surfaceFlag, float rise, float damping, float size, s32 ownerTag,
                               s32 list) {
    ParticleTemplate t;
    // The rise value takes the gravity slot: a positive value lifts the bubble.
    bubble_template(&t, 0x2203, life, size, position, velocity, rise, 0xD007, 6, 8,
                    surfaceFlag ? BUBBLE_HOOK_DRIFT_SURFACE : BUBBLE_HOOK_DRIFT);
    t.alpha = (u8)alpha;
    t.fadeStart = 1, t.fadeRate = 255;
    DriftWobbleData w;
    memset(&w, 0, sizeof w);
    w.baseSize = size;
    // Random starting phases keep bubbles spawned together from swelling in step.
    w.sizePhase[0] = (u8)port_traced_random_next();
    w.sizePhase[1] = (u8)port_traced_random_next();
    bubble_sizeOscillators(size, w.sizeRate, w.sizeAmp);
    w.swayRate[0] = (u8)math_randomRange(4, 4);
    w.swayRate[1] = (u8)math_randomRange(4, 4);
    w.swayAmp[0] = (0.08f + 0.1f * math_randomUnit()) * size;
    w.swayAmp[1] = (0.08f + 0.1f * math_randomUnit()) * size;
    w.damping = damping;
    // A bubble rising straight up finds its ceiling now; one drifting
    // sideways searches when it first rises.
    GroundHit hit;
    if (attachment != nullptr)
        hit = *attachment;
    else
        memset(&hit, 0, sizeof hit);
    // May be null; it is replaced only when a ceiling is found below.
    const GroundHit* carried = attachment;
    if (velocity->x == 0.0f && velocity->z == 0.0f) {
        // An absolute height, not a distance above the start. It stands when the start is out of
        // bounds or has no ceiling within reach, and being a known value it also stops the later
        // search in bubble_driftToSurface.
        w.ceiling = CEILING_FALLBACK;
        if (math_insideWorldBounds(position) &&
            collision_findCeiling(position, 0, &hit, position->y + CEILING_SEARCH)) {
            w.ceiling = hit.height;
            // The particle then carries the ceiling's hit instead of the caller's attachment.
            carried = &hit;
        }
    } else {
        w.ceiling = WOBBLE_CEILING_UNKNOWN;
    }
    Particle* p = particle_spawnFromTemplate(&t, BUBBLE_TYPE, carried, sizeof w, ownerTag, list);
    if (p != nullptr) memcpy(p->data, &w, sizeof w);
    return p;
}

void bubble_emitterHook(ObjectHeader*, float x, float y, float z, float, float, float) {
    // Starts at rest, so the climb comes from the template's gravity alone.
    const Vec3f at = {x, y, z}, still = {0.0f, 0.0f, 0.0f};
    bubble_spawn(&at, &still);
}

// ---- Vents ----

void vent_puffUpdate(TimedTask* task) {
    VentPuffData* v = (VentPuffData*)task->data;
    bool near = false;
    for (s32 n = 0; n <= playerCountMinusOne && !near; n++)
        near = player_isWithinDistance(n, &v->position.x, VENT_PLAYER_REACH) != 0;
    // Leaves before the accumulator grows, so no backlog of puffs bursts out when a player comes
    // near.
    if (!near) return;
    v->accumulator += (v->rateBase + math_randomUnit() * v->ratePart) * game_frameTime;
    // The fraction carries over to the next update: 2.5 gives two puffs and leaves 0.5. Exactly 1
    // still waits.
    for (; v->accumulator > 1.0f; v->accumulator -= 1.0f) {
        // An offset on the vent's disc, turned with it.
        const float angle = MATH_TWO_PI * math_randomUnit();
        // The radius is drawn evenly, not the area, so offsets gather towards the middle of the
        // disc.
        const float r = math_randomUnit() * v->radius;
        FloatMatrix m;
        mtx_rotationDegrees(&m, v->angleX, v->angleY, 0.0f);
        Vec3f offset;
        mtx_transformPoint(&m, &offset.x, &offset.y, &offset.z, math_sinf(angle) * r, 0.0f, math_cosf(angle) * r);
        const float k = (446.0f + 161.0f * math_randomUnit()) * 0.01f;
        const Vec3f velocity = {v->direction.x * k, v->direction.y * k, v->direction.z * k};
        // Both times are divided by the speed factor k, 4.46 to 6.07, so faster puffs live
        // shorter. With k 5 and a draw of 5700, t is 114; a range of 1000 gives a travel of 200.
        const float t = (2402.0f + 6596.0f * math_randomUnit()) * 0.1f / k;
        const float travel = v->range / k;
        // Those numbers give a life of 200 + 57 = 257. A travel above 500 gets a flat 500, without
        // the half of t.
        const s32 life = travel <= VENT_LONGEST_LIFE ? (s32)(travel + t * 0.5f) : (s32)VENT_LONGEST_LIFE;
        const s32 alpha = 124 + (s32)math_randomBelow(51);
        const s32 fadeStart = (s32)t;
        const float base = 240.0f + 100.0f * math_randomUnit();
        ParticleTemplate pt;
        // The puff starts at the vent's centre; the disc offset goes into the swing block as its
        // axis instead.
        bubble_template(&pt, 0x0C01, life, base, &v->position, &velocity, 0.0f, 0x1205, 5, 5, VENT_HOOK_SWING);
        pt.alpha = (u8)alpha;
        pt.fadeStart = (s16)fadeStart;
        // Integer division: a fadeStart of 114 gives 2. As t runs from about 39 to 201, the rate
        // stays between 6 and 1.
        pt.fadeRate = (s16)(fadeStart != 0 ? 255 / fadeStart : 255);
        SwingWobbleData w;
        memset(&w, 0, sizeof w);
        w.baseSize = base;
        bubble_sizeOscillators(base, w.sizeRate, w.sizeAmp);
        w.axis = offset;
        w.spin = MATH_TWO_PI * math_randomUnit();
        // From -0.16 to 0.16, so puffs turn either way.
        w.spinSpeed = (320.0f * math_randomUnit() - 160.0f) * 0.001f;
        Particle* p = particle_spawnUnowned(&pt, BUBBLE_TYPE, sizeof w);
        if (p != nullptr) memcpy(p->data, &w, sizeof w);
    }
}

// ---- The bubble column ----

void bubble_columnUpdate(TimedTask* task) {
    BubbleColumnData* c = (BubbleColumnData*)task->data;
    // Same carried fraction as the vents, but without a test for near players.
    c->accumulator += (c->rateBase + math_randomUnit() * c->ratePart) * game_frameTime;
    for (; c->accumulator > 1.0f; c->accumulator -= 1.0f) {
        ParticleTemplate t;
        const Vec3f zero = {0.0f, 0.0f, 0.0f};
        const s32 alpha = math_randomRange(c->alphaBase, c->alphaRange);
        const float base = c->sizeBase + math_randomUnit() * c->sizePart;
        const float gravity = c->riseBase + math_randomUnit() * c->risePart;
        bubble_template(&t, 0x4403, COLUMN_LIFE, base, &c->position, &zero, gravity, 0xF006, 6, 9, BUBBLE_HOOK_RISE);
        t.geometryClear = 0x9F0600;
        t.colour1[0] = c->red, t.colour1[1] = c->green, t.colour1[2] = c->blue, t.colour1[3] = 255;
        memset(t.colour2, 255, 3);
        t.alpha = (u8)alpha;
        t.fadeStart = 1, t.fadeRate = 255, t.growStart = 1;
        t.growFactor = 1.0f;
        WobbleData w;
        bubble_wobbleData(&w, base, c->swayLimit, c->swayScale, c->ceiling);
        // Bubbles take the owner tag and list of the column's task, unlike those of bubble_spawn
        // and the vents.
        Particle* p = particle_spawnFromTemplate(&t, BUBBLE_TYPE, nullptr, sizeof w, task->ownerTag, task->list);
        if (p != nullptr) memcpy(p->data, &w, sizeof w);
    }
}

// ---- The bubble spawner ----

namespace {

enum : s32 {
    COLUMN_UPDATE = 63,
    COLUMN_TASK_KIND = 0,
    SPAWNER_HOOK_COLUMN = 2,
};

// The column block every bubble spawner starts from.
const BubbleSpawnerBlock BUBBLE_SPAWNER_COLUMNS = {
    20, 90, 0.15f, 0.37f, 60.0f, 88.0f, 0.079f, 0.129f, 7.0f, 0.1429f, 60, 140, 163, 216, 0, 0, 0,
};

// Spawns per unit of the placement's floor area and of frame time.
const float SPAWNER_RATE_BASE = 3.7e-7f;
// On a floor of 1,000,000 square units the two rates come to 0.37 and 1.12.
const float SPAWNER_RATE_PART = 1.12e-6f;

}  // namespace

void placement_createBubbleSpawner(Placement* p, s32) {
    // A placement whose state is not 0 gets no spawner.
    if (p->state != 0) return;
    AreaSpawnerDesc d;
    memset(&d, 0, sizeof d);
    d.flags = AREA_ACTIVE | AREA_ON_PLACEMENT | AREA_VIEW_MASKED | AREA_NO_GROUND;
    d.placement = p;
    d.rateBase = SPAWNER_RATE_BASE;
    d.rateRandom = SPAWNER_RATE_PART;
    d.conditionHook = AREA_HOOK_NONE;
    d.spawnHook = SPAWNER_HOOK_COLUMN;
    TimedTask* task = dbobj_createAreaSpawner(&d, sizeof(BubbleSpawnerBlock), EFFECT_OWNER_NONE, 0);
    // The extra space was requested with this block's size, so the copy fits exactly;
    // bubblespawner_startColumn reads it back from there.
    if (task != nullptr) memcpy(areaSpawner_of(task)->extra, &BUBBLE_SPAWNER_COLUMNS, sizeof BUBBLE_SPAWNER_COLUMNS);
}

TimedTask* bubblespawner_startColumn(AreaSpawner* spawner, const Vec3f* point, float height) {
    const TimedTask* owner = areaSpawner_task(spawner);
    BubbleSpawnerBlock b;
    memcpy(&b, spawner->extra, sizeof b);
    const s32 timer = math_randomRange(b.timerBase, b.timerRange);
    // The countdown limits how long the column emits; bubbles already released have their own life
    // of 300.
    TimedTask* task = task_create(timer, -1, COLUMN_UPDATE, -1, TASK_FLAG_COUNTDOWN, COLUMN_TASK_KIND,
                                  sizeof(BubbleColumnData), owner->ownerTag, owner->list);
    if (task == nullptr) return nullptr;
    BubbleColumnData* c = (BubbleColumnData*)task->data;
    c->accumulator = 0.0f;
    c->position = *point;
    c->ceiling = height;
    // Copies the whole tail in one go, so both structs must have the same fields in the same order
    // from rateBase to the end of BubbleColumnData. The accumulator, position and ceiling must
    // stay in front of rateBase, or this would overwrite them.
    memcpy(&c->rateBase, &b.rateBase, sizeof(BubbleColumnData) - offsetof(BubbleColumnData, rateBase));
    return task;
}

void bubblespawner_onSpawnPoint(s32, AreaSpawner* spawner, const Vec3f* point, s32) {
    const Placement* p = spawner->d.placement;
    // With a placement the column's ceiling is its y plus sizeB, so -200 and 900 give 700;
    // otherwise the spawner's own height is used.
    const float top = p != nullptr ? (float)(p->y + p->sizeB) : spawner->d.height;
    bubblespawner_startColumn(spawner, point, top);
}

// ---- The character ray filter ----

s32 raycast_skipKinds(Character* candidate, Character*, s32) {
    // Answers 0 for the four listed kinds and 1 for all others; the other two arguments play no
    // part.
    switch (candidate->kind) {
    case 18: case 35: case 115: case 138: return 0;
    default: return 1;
    }
}
