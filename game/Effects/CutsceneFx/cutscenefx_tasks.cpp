// Three effect tasks that spray pieces for a while: debris shards flying out
// of a character (update 82), purple puffs thrown sideways from two joints of
// a character (update 21) and falling grey smoke at a point (update 73); and
// a one-off half ring of pale sparks about a pose. Each task keeps a rate
// accumulator: every frame it adds (random x a + b) x the frame time and
// spawns one piece for each whole unit. The character tasks end once their
// character has gone (another id byte in the record).
#include <cmath>
#include <cstring>

#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/Effects/Shard/shard_tumble.h"
#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/flow/lifecycle.h"
#include "game/objects/trackers.h"
#include "game/particles/particle.h"
#include "port_calltrace.h"

namespace {

// Runs timed effects that turn a random rate into whole pieces, and spawns one ring of sparks
// without a task. A start function creates a task with a small data block, and the task's update
// number leads to the matching update function, which reads that block through dataOf. The updates
// share one pattern: accumulate adds to the rate, then each unit above 1 spawns a piece and is
// taken off, so the remainder carries into the next frame. Character updates must call
// endedWithCharacter before they use the stored pointer. Spawned pieces take the task's owner tag
// and list.
enum : s32 {
    KIND82_TIMER_MIN = 15,
    KIND82_TIMER_EXTRA = 8,
    KIND82_SHARD_FLAGS = 7,
    JOINT_PARTICLES_TIMER = 60,
    JOINT_A = 32,  // an odd draw picks joint A
    JOINT_B = 25,
    POINT_TIMER_MIN = 69,
    POINT_TIMER_EXTRA = 132,
    POSE_POINTS_MIN = 26,
    POSE_POINTS_EXTRA = 10,
    POSE_HEAP_TAG = 3,  // released a few frames later by the heap itself
    FLIP_X = 0x80,      // particle flag bits that mirror the sprite
    FLIP_Y = 0x40,
};

// Each pair is spread and base: at a frame time of 1 this one adds 0.3143 to 0.8953 a frame, so
// some frames give no shard.
constexpr float KIND82_RATE_A = 0.581f, KIND82_RATE_B = 0.3143f;
constexpr float JOINT_RATE_A = 0.342f, JOINT_RATE_B = 0.697f;
constexpr float POINT_RATE_A = 0.0346f, POINT_RATE_B = 0.0786f;

// The cast is unchecked: T must be the struct whose size was given to task_create for this task.
template <typename T>
T* dataOf(TimedTask* task) {
    return (T*)task->data;
}

// Scaling by the frame time keeps the number of pieces per unit of time the same when frames take
// longer.
void accumulate(float* accumulator, float a, float b) { *accumulator += (math_randomUnit() * a + b) * game_frameTime; }

// True (and the task ended) when the character of a character task has gone.
bool endedWithCharacter(TimedTask* task) {
    // The pointer alone can't show that the character has gone, so the id byte saved at the start
    // is compared as well. On true the caller must return at once.
    CutsceneFxCharacterTask* d = dataOf<CutsceneFxCharacterTask>(task);
    if (!character_isGone(d->character, d->characterId)) return false;
    task->timer = -1;
    return true;
}

// Both callers have checked ch for null, as its id is read here. The result is null when no task
// could be made.
TimedTask* startCharacterTask(Character* ch, s32 timer, s32 update, s32 taskKind, s32 ownerTag, s32 list) {
    TimedTask* t = task_create(timer, -1, update, -1, TASK_FLAG_COUNTDOWN, taskKind, sizeof(CutsceneFxCharacterTask),
                               ownerTag, list);
    if (t == nullptr) return nullptr;
    CutsceneFxCharacterTask* d = dataOf<CutsceneFxCharacterTask>(t);
    // Also sets the accumulator to 0, so the first piece waits until more than a whole unit has
    // built up.
    memset(d, 0, sizeof *d);
    d->character = ch;
    d->characterId = ch->id;
    return t;
}

// The sprite-particle look the point task and the pose sparks share.
void smokeLook(ParticleTemplate* t) {
    // Wipes the template, so it must come before the caller's own values. behaviourHook is left at
    // 0 and each caller sets it.
    memset(t, 0, sizeof *t);
    t->geometrySet = 0x200005;
    t->renderPreset = 0x5103;
    t->brightness = 255;
    t->sprite = 108;
    t->primMode = 8;
    t->envMode = 6;
    t->deathHook = -1;
    t->preDrawHook = -1;
}

// Clears both mirror bits, then draws each separately, so the result does not depend on how they
// stood in the flags passed in.
u32 flipBits(u32 flags) {
    flags &= ~(u32)(FLIP_X | FLIP_Y);
    if (port_traced_random_next() & 1) flags |= FLIP_X;
    if (port_traced_random_next() & 1) flags |= FLIP_Y;
    return flags;
}

// ---- Update 82 ----

void shard(TimedTask* task, Character* ch, const Vec3f& centre, float width, float ratio) {
    // The high byte of the 16-bit heading is a byte angle. The draw adds 0 to 126, so shards leave
    // between 127 and 1 steps below the heading, about half a turn on one side of it.
    const s32 yaw = ((u16)ch->headingTarget >> 8) - 127 + (s32)math_randomBelow(127);
    const s32 pitch = math_randomRange(-50, 30);
    Vec3f d;
    math_directionFromByteAngles(yaw & 0xFF, pitch & 0xFF, &d, width);
    // The offset has the box's width as its length, and only its y is stretched: width 50 and
    // height 100 give ratio 2, so a y offset of 20 becomes 40.
    const Vec3f p = {centre.x + d.x, centre.y + d.y * ratio, centre.z + d.z};
    Vec3f rotation;
    rotation.x = 360.0f * math_randomUnit();
    rotation.y = 360.0f * math_randomUnit();
    rotation.z = 360.0f * math_randomUnit();
    // Velocity is 0.051 to 0.145 of the offset from the centre, so a shard flies straight outward,
    // faster the farther out it starts.
    const float f = 0.051f + 0.094f * math_randomUnit();
    const Vec3f velocity = {(p.x - centre.x) * f, (p.y - centre.y) * f, (p.z - centre.z) * f};
    Vec3f spin = {18.645f * math_randomUnit() - 9.3225f, 0.0f, 0.0f};
    spin.z = 18.645f * math_randomUnit() - 9.3225f;
    // The mean of the x and y scales sizes the shard; at scale 1 it is 0.1 to 0.18.
    const float size = (0.1f + 0.08f * math_randomUnit()) * (ch->scaleX + ch->scaleY) * 0.5f;
    const float gravity = 0.324f * math_randomUnit() - 0.563f;
    const s32 life = math_randomRange(60, 40);
    fx_spawnKind55FromPoints(&p, &rotation, &velocity, &spin, size, gravity, 0.9448540f, KIND82_SHARD_FLAGS, life, 0,
                             0, task->ownerTag, task->list);
}

// ---- Update 21 ----

void jointPuff(TimedTask* task, Character* ch, const Vec3f& pointA, const Vec3f& pointB) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x200005;
    t.renderPreset = 0xe03;
    t.life = (s16)math_randomRange(30, 40);
    const u8 first[4] = {64, 11, 106, 255};
    memcpy(t.colour1, first, sizeof first);
    t.colour2[0] = 176, t.colour2[1] = 160, t.colour2[2] = 42;
    t.alpha = (u8)math_randomRange(100, 155);
    t.brightness = 255;
    t.sprite = 41;
    t.fadeStart = 30, t.fadeRate = 8, t.growStart = 50;
    t.growFactor = 1.027f;
    t.sizeX = t.sizeY = 199.0f + 104.0f * math_randomUnit();
    const Vec3f& from = (port_traced_random_next() & 1) ? pointA : pointB;
    // A quarter turn (64) from the heading, spread by -49 to +50. With heading 0 and a draw of 49
    // the angle is 64, which points along +x.
    const s32 y = ((((u16)ch->heading >> 8) + 64) & 0xFF) - 49 + (s32)math_randomBelow(100);
    const float s = math_sinByte((u32)y & 0xFF), c = math_cosByte((u32)y & 0xFF);
    // The puff starts 36 units out from the joint point along the same direction it then moves in,
    // so it never crosses back over the joint.
    t.position = {from.x + 36.0f * s, from.y, from.z + 36.0f * c};
    const float speed = 9.95f + 14.97f * math_randomUnit();
    t.velocity = {speed * s, 0.0f, speed * c};
    t.flags = 0xe05;
    if (port_traced_random_next() & 1) t.flags |= FLIP_Y;
    if (port_traced_random_next() & 1) t.flags |= FLIP_X;
    t.primMode = 3, t.envMode = 3;
    t.behaviourHook = 10;
    t.deathHook = -1;
    t.preDrawHook = -1;
    particle_spawnWithDrag(&t, 0.924f, task->ownerTag, task->list);
}

// ---- Update 73 ----

void smokePuff(TimedTask* task, const Vec3f& at) {
    PointParticleData extra;
    memset(&extra, 0, sizeof extra);
    extra.bytes[0] = (u8)math_randomRange(4, 4);
    extra.bytes[1] = (u8)math_randomRange(4, 4);
    extra.drift[0] = 27.0f * math_randomUnit();
    extra.drift[1] = 27.0f * math_randomUnit();
    extra.drag = 0.979f;
    ParticleTemplate t;
    smokeLook(&t);
    const u8 first[4] = {103, 108, 108, 255};
    memcpy(t.colour1, first, sizeof first);
    t.colour2[0] = 22, t.colour2[1] = 11, t.colour2[2] = 0;
    t.fadeStart = 80, t.fadeRate = 3, t.growStart = 80;
    t.growFactor = 1.0165f;
    t.position = at;
    t.gravity = 0.135f + 0.209f * math_randomUnit();
    t.flags = flipBits(0x90de07);
    t.alpha = (u8)math_randomRange(100, 100);
    t.life = (s16)math_randomRange(126, 77);
    t.sizeX = t.sizeY = 405.0f + 503.0f * math_randomUnit();
    t.behaviourHook = 22;
    Particle* p = particle_spawnFromTemplate(&t, 1, nullptr, sizeof extra, task->ownerTag, task->list);
    // The block was reserved by passing sizeof extra to the spawn, and its layout must match what
    // behaviour hook 22 reads.
    if (p != nullptr) memcpy(p->data, &extra, sizeof extra);
}

}  // namespace

// ---- Starts ----

TimedTask* fxtask_characterKind82(Character* ch, s32 ownerTag, s32 list) {
    if (ch == nullptr) return nullptr;
    const s32 timer = math_randomRange(KIND82_TIMER_MIN, KIND82_TIMER_EXTRA);
    return startCharacterTask(ch, timer, KIND82_UPDATE, KIND82_TASK_KIND, ownerTag, list);
}

TimedTask* fxtask_characterKind21(Character* ch) {
    if (ch == nullptr) return nullptr;
    return startCharacterTask(ch, JOINT_PARTICLES_TIMER, JOINT_PARTICLES_UPDATE, JOINT_PARTICLES_TASK_KIND,
                              OBJECT_NO_OWNER, 0);
}

TimedTask* fxtask_pointParticles(const Vec3f* position, s32 ownerTag, s32 list) {
    const s32 timer = math_randomRange(POINT_TIMER_MIN, POINT_TIMER_EXTRA);
    TimedTask* t = task_create(timer, -1, POINT_PARTICLES_UPDATE, -1, TASK_FLAG_COUNTDOWN, POINT_PARTICLES_TASK_KIND,
                               sizeof(CutsceneFxPointTask), ownerTag, list);
    if (t == nullptr) return nullptr;
    CutsceneFxPointTask* d = dataOf<CutsceneFxPointTask>(t);
    // The position is copied, so the caller's vector need not outlive this call and later changes
    // to it don't move the smoke.
    d->position = *position;
    d->accumulator = 0.0f;
    return t;
}

void fxtask_posePointParticles(const PoseRecord* pose, s32 ownerTag, s32 list) {
    const s32 n = math_randomRange(POSE_POINTS_MIN, POSE_POINTS_EXTRA);
    const u32 bytes = (u32)n * sizeof(Vec3f);
    // Neither block is freed here, since the heap tag sees to that; this also covers the return
    // below when only one of the two could be had.
    Vec3f* local = (Vec3f*)heap_alloc(bytes, POSE_HEAP_TAG, 0, 0, HEAP_MODE_REFUSE);
    Vec3f* world = (Vec3f*)heap_alloc(bytes, POSE_HEAP_TAG, 0, 0, HEAP_MODE_REFUSE);
    if (local == nullptr || world == nullptr) return;
    for (s32 i = 0; i < n - 1; i++) {
        // Angles from pi to two pi keep the sine at or below 0, giving half a circle of radius 114
        // about x = 111. At one and a half pi the point is (-3, -90, 0).
        const float theta = MATH_PI + MATH_PI * math_randomUnit();
        local[i] = {111.0f + 114.0f * std::sin(theta), -90.0f, 114.0f * std::cos(theta)};
    }
    // The last entry is the circle's centre. It goes through the pose with the others, so the
    // outward directions can be taken in world space, and it gets no spark itself: n = 26 makes
    // 25.
    local[n - 1] = {111.0f, -90.0f, 0.0f};
    mtx_transformPointArrayByPose(pose, local, world, n);
    const Vec3f& centre = world[n - 1];
    for (s32 i = 0; i < n - 1; i++) {
        const Vec3f& q = world[i];
        ParticleTemplate t;
        smokeLook(&t);
        t.flags = flipBits(0x80ce07);
        const float f = (250.0f + 202.0f * math_randomUnit()) * 0.001f;
        // A spark moves away from the centre by 0.25 to 0.452 of its offset.
        t.velocity = {(q.x - centre.x) * f, (q.y - centre.y) * f, (q.z - centre.z) * f};
        const s32 life = math_randomRange(25, 25);
        t.life = (s16)life;
        t.sizeX = t.sizeY = 150.0f + 105.0f * math_randomUnit();
        t.gravity = (13.0f + 880.0f * math_randomUnit()) * 0.001f;
        t.alpha = (u8)math_randomRange(80, 175);
        const u8 first[4] = {231, 231, 182, 255};
        memcpy(t.colour1, first, sizeof first);
        t.colour2[0] = 158, t.colour2[1] = 158, t.colour2[2] = 98;
        t.fadeStart = 25, t.fadeRate = 10, t.growStart = (s16)life;
        t.growFactor = 1.0405689f;
        t.position = q;
        t.behaviourHook = 16;
        const float drag = 0.8533810f;
        Particle* p = particle_spawnFromTemplate(&t, 1, nullptr, sizeof drag, ownerTag, list);
        if (p != nullptr) memcpy(p->data, &drag, sizeof drag);
    }
}

// ---- Updates ----

void fxtask_kind82Update(TimedTask* task) {
    if (endedWithCharacter(task)) return;
    CutsceneFxCharacterTask* d = dataOf<CutsceneFxCharacterTask>(task);
    Character* ch = d->character;
    // Leaves before anything is added, so no shards are owed for the time without joints.
    if (ch->joints == nullptr) return;
    accumulate(&d->accumulator, KIND82_RATE_A, KIND82_RATE_B);
    if (!(d->accumulator > 1.0f)) return;
    Vec3f centre;
    float width = 0.0f, height = 0.0f;
    fxutil_characterFxBoxB(ch, &centre, &width, &height);
    // The box's height over its radius squashes the shell the shards start on.
    const float ratio = width != 0.0f ? height / width : 1.0f;
    // More than one shard can come from a long frame: 2.4 spawns two and leaves 0.4. They share
    // the box measured above.
    for (; d->accumulator > 1.0f; d->accumulator -= 1.0f) shard(task, ch, centre, width, ratio);
}

void fxtask_jointParticlesUpdate(TimedTask* task) {
    if (endedWithCharacter(task)) return;
    CutsceneFxCharacterTask* d = dataOf<CutsceneFxCharacterTask>(task);
    Character* ch = d->character;
    accumulate(&d->accumulator, JOINT_RATE_A, JOINT_RATE_B);
    if (!(d->accumulator > 1.0f)) return;
    // The rate has already been added here, so the whole units are dropped; otherwise they would
    // all come out at once when the joints return.
    if (ch->joints == nullptr) {
        while (d->accumulator > 1.0f) d->accumulator -= 1.0f;
        return;
    }
    const Vec3f offset = {19.0f, 0.0f, 25.0f};
    Vec3f pointA, pointB;
    // The offset is in the joint's own space and so turns with it. The joint array must reach at
    // least index 32.
    mtx_localToWorld(&offset, &pointA, (const FloatMatrix*)ch->joints + JOINT_A);
    mtx_localToWorld(&offset, &pointB, (const FloatMatrix*)ch->joints + JOINT_B);
    for (; d->accumulator > 1.0f; d->accumulator -= 1.0f) jointPuff(task, ch, pointA, pointB);
}

void fxtask_pointParticlesUpdate(TimedTask* task) {
    CutsceneFxPointTask* d = dataOf<CutsceneFxPointTask>(task);
    // No character is tied to this task, so nothing here ends it early; it runs on its countdown.
    // At a frame time of 1 it makes a puff about every ten frames.
    accumulate(&d->accumulator, POINT_RATE_A, POINT_RATE_B);
    for (; d->accumulator > 1.0f; d->accumulator -= 1.0f) smokePuff(task, d->position);
}
