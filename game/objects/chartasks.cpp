// Character-bound effect tasks: the joint trail (sprite particles from a
// point in a joint's space, splashing where they fall below the ground under
// it), the footfall spray on surface kind 14, and the tint held on a
// character. A task whose character has gone sets its timer to -1 with the
// timed flag, and the task system ends it in that update.
#include "game/objects/chartasks.h"

#include <cmath>
#include <cstring>

#include "game/core/math_random.h"
#include "port_calltrace.h"

#include "game/Effects/PresetBurst/burst.h"
#include "game/characters/character.h"
#include "game/characters/character_tint.h"
#include "game/collision/collision_nodes.h"
#include "game/core/geometry.h"
#include "game/core/math_trig.h"
#include "game/flow/lifecycle.h"
#include "game/objects/impact_handlers.h"
#include "game/objects/trackers.h"
#include "game/particles/particle.h"

namespace {

// Starts and runs timed tasks that hold a character pointer and its id byte at the head of their
// data. Starters go through createCharacterTask, which zeroes that data, so accumulators begin at
// 0. The updates test character_isGone first and leave through endTask before reading the
// character. The two spraying tasks add a random rate times game_frameTime to an accumulator and
// spend it one particle per whole unit, carrying the fraction over, so output follows elapsed time
// rather than frame count. The message handlers pass the stored pointer and id by address, so a
// reference can be changed in place.
enum : s32 {
    TASK_LIFE = 300,              // the timer of a task that is not timed
    JOINT_MATRIX_BYTES = 64,
    TRAIL_PARTICLE_TYPE = 1,
    TRAIL_SPLASH_HOOK = 15,       // sine wobble, then a splash below the level
    TRAIL_MESSAGE_CLASS = 3,
    TRAIL_LIFE_TAIL = 18,         // the fade at the end of a trail particle's life
    TRAIL_ALPHA_BASE = 100,
    TRAIL_ALPHA_RANGE = 155,
    FOOTFALL_SURFACE = 14,
    FOOTFALL_SPRITE = 40,
    FOOTFALL_LIFE = 31, FOOTFALL_LIFE_RANGE = 9,
    FOOTFALL_ALPHA = 180, FOOTFALL_ALPHA_RANGE = 75,
    FOOTFALL_LINK = 22,           // the attached effect whose drift the spray follows
    MSG_REF_GONE = 0,
    MSG_REF_SWAP = 45,
    MSG_FOOTFALL_END_A = 3,
    MSG_FOOTFALL_END_B = 47,
    GREEN_TINT_BURST = 2,
};
// Sprite particles: ages, gravity, moves, fades, class handlers, pre-draw, lit.
constexpr u32 TRAIL_FLAGS = 0x1C207;
// Serves both as the lower limit given to the ground search and as the answer when nothing is
// found, so a splash level at this height means no ground was met.
constexpr float TRAIL_NO_LEVEL = -9500.0f;
constexpr float FOOTFALL_REACH = 8.0f;
constexpr float FOOTFALL_SIDE = 35.0f;



// Ends the task in this update: the task system expires a timed task whose
// timer is negative.
void endTask(TimedTask* task) {
    task->flags |= TASK_FLAG_COUNTDOWN;
    task->timer = -1;
}

// An unchecked cast: T must be the type whose size was passed when the task was created, or
// CharTaskHead, whose two fields open the data of these tasks.
template <typename T>
T* dataOf(TimedTask* task) {
    return (T*)task->data;
}

// A timer of -1 means untimed: the task gets TASK_LIFE and no countdown flag, so it stays until
// its character goes or a message ends it. Other timers are stored as given and count down.
// Returns null for a null character or when the task system yields no task, and the starters pass
// that null on.
TimedTask* createCharacterTask(Character* ch, s32 timer, s32 update, s32 taskKind, u32 bytes, s32 ownerTag,
                               s32 list) {
    if (ch == nullptr) return nullptr;
    const s32 flags = timer == -1 ? 0 : TASK_FLAG_COUNTDOWN;
    TimedTask* t = task_createSimple(timer == -1 ? TASK_LIFE : timer, -1, update, flags, taskKind, bytes, ownerTag,
                                     list);
    if (t == nullptr) return nullptr;
    memset(t->data, 0, bytes);
    CharTaskHead* h = dataOf<CharTaskHead>(t);
    h->character = ch;
    // The id is kept beside the pointer because a character record can be reused: the pointer
    // would still look valid, and only the differing id shows that another character lives there.
    h->characterId = ch->id;
    return t;
}

// Takes two separate random draws, so the flips in X and Y are independent and a sprite can appear
// in four orientations.
u32 randomMirrors() {
    u32 f = (port_traced_random_next() & 1) ? (u32)PARTICLE_MIRROR_X : 0u;
    if (port_traced_random_next() & 1) f |= PARTICLE_MIRROR_Y;
    return f;
}

// The spawn parameters of the sprite trails by character kind.
struct JointTrailRow {
    // Both ends are inclusive: 0 to 4 covers five kinds, while 16 to 16 covers just one.
    u8 firstKind, lastKind;
    u8 joint;
    u8 picker;
    Vec3f offset;
    float rateBase, rateRange;
    float gravityBase, gravityRange;
    float sizeBase, sizeRange;
    float groundChance;
    s16 lifeBase, lifeRange;
};
// The kind ranges do not overlap, so row order has no effect; an overlapping row added later would
// be hidden by the earlier one, since the lookup stops at the first match. Life values here leave
// out the fade tail, which is added when the particle is built.
const JointTrailRow jointTrailRows[] = {
    {0, 4, 15, 4, {0, -6, 9}, 0.11055f, 0.35678f, -0.259f, 0.103f, 126.1f, 146.0f, 0.011f, 40, 0},
    {16, 16, 5, 4, {0, 12, 30}, 0.4f, 0.48718f, -0.655f, 0.302f, 350.6f, 206.7f, 0.006f, 25, 15},
    {88, 88, 8, 4, {0, -12, 24}, 0.11055f, 0.35678f, -0.259f, 0.103f, 126.1f, 146.0f, 0.011f, 40, 0},
    {121, 121, 2, 2, {0, 0, -91}, 0.11055f, 0.35678f, -0.259f, 0.103f, 124.0f, 176.2f, 0.011f, 50, 30},
};

// The height under a trail's source: the ground found below it, when the
// trail looks for ground at all.
float trailLevel(JointTrailTask* d, const Vec3f& point) {
    // groundChance acts as a switch here: a value above zero turns the search on, and its size
    // does not matter. The bounds test comes before the search so that points outside the world
    // never reach it.
    if (!(d->groundChance > 0.0f) || !math_insideWorldBounds(&point)) return TRAIL_NO_LEVEL;
    if (!collision_findGroundAll(&point, 0, &d->ground, TRAIL_NO_LEVEL)) return TRAIL_NO_LEVEL;
    return d->ground.height;
}

// Places one particle beside the character, in a frame built from its heading. With heading 0, dx
// is 0 and dz is 1, so a side of 35 puts it at posX + 35 and along shifts it in z. Height comes
// from floorY, not posY, so the spray leaves the floor even if the character is slightly above it.
void spawnFootfall(TimedTask* task, Character* ch) {
    const float heading = (float)ch->heading * MATH_HEADING_TO_RAD;
    const float dx = math_sine(heading), dz = math_cosine(heading);
    const float side = (port_traced_random_next() & 1) ? FOOTFALL_SIDE : -FOOTFALL_SIDE;
    const float along = (math_randomUnit() - 0.5f) * 180.0f;
    float v = 6.0f + 2.907f * math_randomUnit();
    // Gives the sideways speed the sign of the side, so particles fly away from the character on
    // both sides. The upward speed below uses fabsf(v) for the same reason: v = -6 still rises at
    // about 18.9.
    if (side < 0.0f) v = -v;
    Vec3f drift = {0.0f, 0.0f, 0.0f};
    Vec3f* linked = nullptr;
    // Without a linked vector the drift stays zero. With one, 0.564 of its x and z is subtracted
    // from the launch velocity further down; its y is not used.
    if (fxutil_attachedFxPosition(ch, &linked) && linked != nullptr) drift = *linked;

    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x00200005;
    t.renderPreset = 0x2203;
    t.position = {ch->posX + side * dz + along * dx, ch->floorY, ch->posZ - side * dx + along * dz};
    t.velocity = {v * dz - 0.564f * drift.x, fabsf(v) * 3.156f, -v * dx - 0.564f * drift.z};
    t.gravity = 0.157f * math_randomUnit() - 2.111f;
    t.sprite = FOOTFALL_SPRITE;
    t.life = (s16)math_randomRange(FOOTFALL_LIFE, FOOTFALL_LIFE_RANGE);
    t.alpha = (u8)math_randomRange(FOOTFALL_ALPHA, FOOTFALL_ALPHA_RANGE);
    t.sizeX = t.sizeY = 111.0f + 364.0f * math_randomUnit();
    t.growStart = 1;
    t.growFactor = 1.0f;
    t.colour1[0] = t.colour1[1] = t.colour1[2] = t.colour1[3] = 255;
    t.brightness = 255;
    t.flags = PARTICLE_AGES | PARTICLE_GRAVITY | PARTICLE_MOVES | PARTICLE_FADES | randomMirrors();
    t.primMode = 6, t.envMode = 8;
    t.behaviourHook = t.deathHook = t.preDrawHook = -1;
    t.viewMask = 0xFF;
    t.maxScreenSize = 10000.0f;
    particle_spawnFromTemplate(&t, TRAIL_PARTICLE_TYPE, nullptr, 0, task->ownerTag, task->list);
}

}  // namespace

// ---- Joint trail ----

TimedTask* fxtask_jointTrail(Character* ch, const Vec3f* offset, s32 joint, s32 timer, float rateBase,
                             float rateRange, float gravityBase, float gravityRange, s32 lifeBase, s32 lifeRange,
                             s32 alphaBase, s32 alphaRange, float sizeBase, float sizeRange, float groundChance,
                             s32 picker, s32 ownerTag, s32 list) {
    TimedTask* t = createCharacterTask(ch, timer, JOINT_TRAIL_UPDATE, JOINT_TRAIL_TASK_KIND, sizeof(JointTrailTask),
                                       ownerTag, list);
    if (t == nullptr) return nullptr;
    JointTrailTask* d = dataOf<JointTrailTask>(t);
    d->offset = *offset;
    // Stored as a byte offset so the update can add it straight to the joint matrices: joint 15
    // gives 960.
    d->jointOffset = (u32)joint * JOINT_MATRIX_BYTES;
    d->rateBase = rateBase, d->rateRange = rateRange;
    // Fills the ground record before the first update, because a trail with groundChance 0 never
    // searches for ground yet still passes this record's triangle to its particles.
    collision_loadCharacterGround(&d->ground, ch);
    d->gravityBase = gravityBase, d->gravityRange = gravityRange;
    d->lifeBase = (s16)lifeBase, d->lifeRange = (s16)lifeRange;
    d->alphaBase = (u8)alphaBase, d->alphaRange = (u8)alphaRange;
    d->sizeBase = sizeBase, d->sizeRange = sizeRange;
    d->groundChance = groundChance;
    d->picker = (u8)picker;
    return t;
}

TimedTask* burst_fxSpritesForCharacter(Character* ch, s32 timer, s32 ownerTag, s32 list) {
    // Needed here although createCharacterTask also refuses null, because the loop reads ch->kind
    // before that call.
    if (ch == nullptr) return nullptr;
    for (const JointTrailRow& r : jointTrailRows) {
        if (ch->kind < r.firstKind || ch->kind > r.lastKind) continue;
        return fxtask_jointTrail(ch, &r.offset, r.joint, timer, r.rateBase, r.rateRange, r.gravityBase,
                                 r.gravityRange, r.lifeBase, r.lifeRange, TRAIL_ALPHA_BASE, TRAIL_ALPHA_RANGE,
                                 r.sizeBase, r.sizeRange, r.groundChance, r.picker, ownerTag, list);
    }
    return nullptr;
}

void fxtask_jointTrailUpdate(TimedTask* task) {
    JointTrailTask* d = dataOf<JointTrailTask>(task);
    Character* ch = d->character;
    if (character_isGone(ch, d->characterId)) {
        endTask(task);
        return;
    }
    d->accumulator += (d->rateBase + math_randomUnit() * d->rateRange) * game_frameTime;
    // Spends the accumulator one particle at a time: 0.9 plus a step of 0.4 gives 1.3, which
    // spawns one and keeps 0.3. A long frame can spawn several, each with its own random values.
    while (d->accumulator > 1.0f) {
        if (ch->joints != nullptr) {
            Vec3f point;
            mtx_localToWorld(&d->offset, &point, (const u8*)ch->joints + d->jointOffset);
            JointTrailSpawn s;
            // Must run before s.triangle is set: the search takes d->ground as its output, and the
            // particle should get the triangle that belongs to this level.
            s.level = trailLevel(d, point);
            s.gravity = d->gravityBase + math_randomUnit() * d->gravityRange;
            s.life = (s16)math_randomRange(d->lifeBase, d->lifeRange);
            s.alpha = (u8)math_randomRange(d->alphaBase, d->alphaRange);
            s.size = d->sizeBase + math_randomUnit() * d->sizeRange;
            s.triangle = d->ground.tri;
            s.picker = d->picker;
            const Vec3f still = {0.0f, 0.0f, 0.0f};
            fxtask_jointTrailParticle(&point, &still, &s, task->ownerTag, task->list);
        }
        // Subtracted even when the character has no joint matrices, both to let the loop end and
        // to keep a backlog from bursting out once the joints return.
        d->accumulator -= 1.0f;
    }
}

Particle* fxtask_jointTrailParticle(const Vec3f* point, const Vec3f* velocity, const JointTrailSpawn* s,
                                    s32 ownerTag, s32 list) {
    // Stops on a bad picker before it is used to index SpritePickerTable.
    if (s->picker >= PARTICLE_PICKERS) port_fatal("joint trail: sprite picker %d outside the %d", (int)s->picker,
                                                  (int)PARTICLE_PICKERS);
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x00200005;
    t.renderPreset = 0x4403;
    t.position = *point;
    t.velocity = *velocity;
    // The tail is added on top of the requested life: 40 becomes 58, with the last 18 kept for the
    // fade. Eighteen steps of 14 make 252, close to the largest alpha a byte can hold.
    t.life = (s16)(s->life + TRAIL_LIFE_TAIL);
    t.fadeStart = TRAIL_LIFE_TAIL;
    t.fadeRate = 14;
    t.alpha = s->alpha;
    t.brightness = 255;
    t.colour1[3] = 255;
    t.gravity = s->gravity;
    t.sizeX = t.sizeY = s->size;
    t.growStart = 1;
    t.growFactor = 1.0f;
    t.flags = TRAIL_FLAGS | randomMirrors();
    t.sprite = (u8)SpritePickerTable[s->picker]();
    t.primMode = 6, t.envMode = 8;
    t.behaviourHook = TRAIL_SPLASH_HOOK;
    t.deathHook = t.preDrawHook = -1;
    t.handlerClass = TRAIL_MESSAGE_CLASS;
    t.viewMask = 0xFF;
    t.maxScreenSize = 10000.0f;

    SplashParticleData e;
    memset(&e, 0, sizeof e);
    e.base = s->size;
    e.angle[0] = (u8)port_traced_random_next();
    e.angle[1] = (u8)port_traced_random_next();
    // Each axis gets its own starting angle, a rate of 5 to 10 and an amplitude scaled by the
    // sprite's size, so neighbouring particles do not wobble in step.
    e.rate[0] = (s8)(5 + math_randomBelow(6));
    e.rate[1] = (s8)(5 + math_randomBelow(6));
    e.amplitude[0] = (0.2f + 0.25f * math_randomUnit()) * s->size;
    e.amplitude[1] = (0.2f + 0.25f * math_randomUnit()) * s->size;
    e.level = s->level;
    // Copied by value, since the pointer leads into the trail task's ground record, which later
    // spawns overwrite and which may be gone before the particle lands.
    memcpy(e.triangle, s->triangle, sizeof e.triangle);
    e.presetRow = s->picker;
    Particle* p = particle_spawn(&t, TRAIL_PARTICLE_TYPE, sizeof e, ownerTag, list);
    // The extra bytes exist only once the spawn has succeeded; on failure nothing is written and
    // the caller gets null.
    if (p != nullptr) memcpy(p->data, &e, sizeof e);
    return p;
}

// ---- Footfall spray ----

TimedTask* fxtask_startKind56(Character* ch, s32 ownerTag, s32 list) {
    return createCharacterTask(ch, -1, FOOTFALL_UPDATE, FOOTFALL_TASK_KIND, sizeof(FootfallTask), ownerTag, list);
}

void fxtask_footfallUpdate(TimedTask* task) {
    FootfallTask* d = dataOf<FootfallTask>(task);
    Character* ch = d->character;
    if (character_isGone(ch, d->characterId)) {
        endTask(task);
        return;
    }
    // Leaving here or at the surface test keeps the accumulator as it is, so the spray pauses in
    // the air or on other ground and resumes without a burst for the time missed.
    if (ch->posY - ch->floorY >= FOOTFALL_REACH) return;
    if (collision_surfaceKind(ch->groundSurface) != FOOTFALL_SURFACE) return;
    d->accumulator += (3.0f + math_randomUnit()) * game_frameTime;
    while (d->accumulator >= 1.0f) {
        spawnFootfall(task, ch);
        d->accumulator -= 1.0f;
    }
}

void fxtask_footfallOnMessage(TimedTask* task, void* data, s32 message) {
    FootfallTask* d = dataOf<FootfallTask>(task);
    // Folds both end messages into the reference-gone message, so the shared handler needs to know
    // only that one and the swap. Other messages are dropped before they reach it.
    if (message == MSG_FOOTFALL_END_A || message == MSG_FOOTFALL_END_B) message = MSG_REF_GONE;
    if (message != MSG_REF_GONE && message != MSG_REF_SWAP) return;
    task_handleRefMessage(data, message, (void**)&d->character, &d->characterId, task);
}

// ---- Tint ----

TimedTask* fxtask_tint(Character* ch, s32 red, s32 green, s32 blue, s32 tintA, s32 tintB, s32 timer, s32 ownerTag,
                       s32 list) {
    TimedTask* t = createCharacterTask(ch, timer, TINT_UPDATE, TINT_TASK_KIND, sizeof(TintTask), ownerTag, list);
    if (t == nullptr) return nullptr;
    TintTask* d = dataOf<TintTask>(t);
    d->red = (u8)red, d->green = (u8)green, d->blue = (u8)blue;
    d->tintA = (u8)tintA, d->tintB = (u8)tintB;
    return t;
}

void fxtask_tintUpdate(TimedTask* task) {
    TintTask* d = dataOf<TintTask>(task);
    if (character_isGone(d->character, d->characterId)) {
        endTask(task);
        return;
    }
    // Applied again in each update rather than once at the start, so the tint is held for as long
    // as the task lives.
    character_setTint(d->character, d->red, d->green, d->blue, d->tintA, 0, d->tintB);
}

void fxtask_greenTint(Character* ch, s32 ownerTag, s32 list) {
    // The position is read before fxtask_tint could refuse a null character, so the test has to
    // come first.
    if (ch == nullptr) return;
    const Vec3f feet = {ch->posX, ch->floorY + 2.0f, ch->posZ};
    GroundHit ground;
    collision_loadCharacterGround(&ground, ch);
    fx_spawnPresetBurst(&feet, &ground, GREEN_TINT_BURST, ownerTag, list);
    // The timer of -1 makes this tint untimed: it lasts until the character goes or a message ends
    // it. The burst above is fired once and does not depend on this task being created.
    fxtask_tint(ch, 0, 255, 0, 255, 4, -1, ownerTag, list);
}

// Works through the shared head, so one handler fits both the joint trail and the tint data. It
// does no filtering of its own.
void fxtask_characterRefMessage(TimedTask* task, void* data, s32 message) {
    CharTaskHead* h = dataOf<CharTaskHead>(task);
    task_handleRefMessage(data, message, (void**)&h->character, &h->characterId, task);
}
