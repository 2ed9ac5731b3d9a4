// Point trails: a timed task (update 65, kind 53) that follows one muzzle
// point of a character and, while the point moves slowly, leaves drifting
// smoke along the segment it moved. The point comes from the muzzle point
// table, by point kind.
#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/ModelShot/modelshot.h"
#include "game/core/math_random.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/particles/charfx.h"
#include "port.h"
#include "game/characters/character.h"
#include "game/characters/character_queries.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/flow/lifecycle.h"
#include "game/levels/attachment.h"
#include "game/objects/impact_handlers.h"
#include "game/objects/weapons/weapon_muzzle.h"
#include "game/particles/particle.h"
#include "port_calltrace.h"

// Emits smoke puffs from a muzzle point that moves gently, with one timed task for each followed
// point. Starting a task samples the point once; each update samples it again through the table,
// measures the move from the stored point, and feeds an accumulator that pays out puffs along the
// stretch just covered. The state lives in the task's data block: the update copies it out,
// changes it and copies it back, while the message handler edits it in place. Messages can end the
// task or make it drop its stored point.
enum : s32 {
    TRAIL_KNOWN = 0x1,          // a previous point is known
    TRAIL_STOP_MESSAGE = 60,    // fxutil_stopTasksOfObject
    TRAIL_FORGET_MESSAGE = 4,
    TRAIL_ATTACHMENT_KIND = 6,
    TRAIL_SPRITE = 108,
    TRAIL_HOOK = 32,            // phook_sineDamped
};

// Longest move in one update that still smokes. The test compares squares, so a move of (3, 4, 0)
// gives 25 and passes, while (3, 4, 1) gives 26 and leaves nothing.
static const float kTrailMaxStep = 5.0f;

// Stored as raw bytes in the task's data block, which is created with exactly this size. The
// accumulator carries the fraction of a puff not yet spawned, and previous means something only
// while TRAIL_KNOWN is set.
struct PointTrailData {
    Character* character;  // 0
    u8 characterId;        // 4
    u8 pad5;
    s16 parameter;         // 6: -1; the attachment id for point kind 6
    u8 pointKind;          // 8
    u8 pad9[3];
    float accumulator;     // 12
    u8 flags;              // 16: TRAIL_*
    u8 pad17[3];
    Vec3f previous;        // 20
};
static_assert(offsetof(PointTrailData, parameter) == 6);
static_assert(offsetof(PointTrailData, accumulator) == 12);
static_assert(offsetof(PointTrailData, previous) == 20);
// The total comes to 32 only with a four-byte pointer in front, so the layout presumes a 32-bit
// build.
static_assert(sizeof(PointTrailData) == 32);

// ---- The muzzle point table ----

static void point_twoHands0(Character* ch, s32, Vec3f* out) {
    weapon_jointPoint(ch, WEAPON_HAND_JOINT, &WeaponTwoHands[0].muzzle, out);
}
static void point_twoHands1(Character* ch, s32, Vec3f* out) {
    weapon_jointPoint(ch, WEAPON_SECOND_HAND_JOINT, &WeaponTwoHands[1].muzzle, out);
}
static void point_rifle(Character* ch, s32, Vec3f* out) {
    fxutil_jointPoint(ch, out, &WeaponRifle[0], WEAPON_HAND_JOINT, 0.0f);
}
static void point_longBarrel(Character* ch, s32, Vec3f* out) {
    weapon_jointPoint(ch, WEAPON_HAND_JOINT, &WeaponLongBarrel[0], out);
}
static void point_handBarrel(Character* ch, s32, Vec3f* out) {
    weapon_jointPoint(ch, WEAPON_HAND_JOINT, &WeaponHandBarrel[0], out);
}
// Id -1 skips the search. A missing attachment and a failed joint computation both fall back to
// the character's own position, so out is filled on every path.
static void point_attachment(Character* ch, s32 attachmentId, Vec3f* out) {
    Attachment* a = attachmentId == -1 ? nullptr : attach_find(ch, attachmentId, 0);
    Vec3f muzzle;
    const Vec3f* offsets[1] = {&WeaponAttachment130[0]};
    Vec3f* outs[1] = {&muzzle};
    if (a != nullptr && character_jointWorldPositions(ch, a, 0, offsets, outs, 1) != 0) *out = muzzle;
    else *out = {ch->posX, ch->posY, ch->posZ};
}

// Point kind 2 belongs to another effect file; until it is there that kind
// knows no point and leaves no trail.
const WeaponMuzzlePointFn weapon_muzzlePointTable[WEAPON_MUZZLE_POINT_KINDS] = {
    point_twoHands0, point_twoHands1, nullptr, point_rifle, point_longBarrel, point_handBarrel, point_attachment,
};

// Samples the current point, or returns false with out untouched when there is no character, model
// or table entry. The range test must come before the table read: a kind passed as -1 is stored as
// 255 and is refused here.
static bool trail_point(PointTrailData* d, Vec3f* out) {
    Character* ch = d->character;
    if (ch == nullptr || !weapon_hasModel(ch) || d->pointKind >= WEAPON_MUZZLE_POINT_KINDS) return false;
    WeaponMuzzlePointFn fn = weapon_muzzlePointTable[d->pointKind];
    if (fn == nullptr) return false;
    fn(ch, d->parameter, out);
    return true;
}

// ---- The task ----

void fxutil_startTask65ForCharacter(Character* ch, s32 pointKind, s32 timer, s32 ownerTag, s32 list) {
    TimedTask* task = task_create(timer, -1, WEAPON_POINT_TRAIL_UPDATE, -1, TASK_FLAG_COUNTDOWN,
                                  WEAPON_POINT_TRAIL_KIND, sizeof(PointTrailData), ownerTag, list);
    if (task == nullptr) return;
    PointTrailData d;
    // Clearing the block leaves the accumulator at zero and TRAIL_KNOWN unset, which is the state
    // needed if the sampling below fails.
    memset(&d, 0, sizeof d);
    d.character = ch;
    d.characterId = ch->id;
    d.parameter = (s16)(pointKind == TRAIL_ATTACHMENT_KIND ? WEAPON_MUZZLE_ATTACHMENT : -1);
    d.pointKind = (u8)pointKind;
    // Sampling now lets the first update measure a move already. It reads character, pointKind and
    // parameter, so those must be set first.
    if (trail_point(&d, &d.previous)) d.flags |= TRAIL_KNOWN;
    memcpy(task->data, &d, sizeof d);
}

// Follows the muzzles of both hands with two independent tasks, each with its own stored point and
// accumulator.
void fxtask_pointTrailPair(Character* ch) {
    fxutil_startTask65ForCharacter(ch, 0, 80, 255, 1);
    fxutil_startTask65ForCharacter(ch, 1, 80, 255, 1);
}

static void trail_puff(const Vec3f* from, const Vec3f* to, const Vec3f* moved, s32 ownerTag, s32 list) {
    ParticleTemplate t;
    // Has to run first: t starts uninitialised, and the assignments below override parts of the
    // shared look.
    weapon_particleBlock(&t);
    // One fraction serves all three axes, which keeps the puff on the segment: from x 10 to x 14,
    // a draw of 0.25 gives 11.
    const float at = math_randomUnit();
    t.position = {from->x + (to->x - from->x) * at, from->y + (to->y - from->y) * at,
                  from->z + (to->z - from->z) * at};
    // The point's own speed, kept by a fraction.
    const float k = game_frameTimeInverse * 0.298f;
    t.velocity = {moved->x * k, moved->y * k, moved->z * k};
    t.gravity = 0.13f + 0.18f * math_randomUnit();
    t.sprite = TRAIL_SPRITE;
    // Life comes out at 70 to 80, and alpha on the next line at 60 to 120.
    t.life = (s16)(70 + math_randomBelow(11));
    t.alpha = (u8)(60 + math_randomBelow(61));
    t.sizeX = t.sizeY = 40.0f + 40.0f * math_randomUnit();
    t.growFactor = 1.0256f;
    t.flags = PARTICLE_AGES | PARTICLE_GRAVITY | PARTICLE_MOVES | PARTICLE_GROWS | PARTICLE_GROW_MULTIPLY |
              PARTICLE_FADES;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_X;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_Y;
    t.behaviourHook = TRAIL_HOOK;
    // Room for the sine data is requested here but can be filled only once the particle exists; a
    // refused spawn just drops this puff.
    Particle* p = particle_spawnFromTemplate(&t, 1, nullptr, sizeof(SineParticleData), ownerTag, list);
    if (p == nullptr) return;
    SineParticleData s;
    s.angle[0] = (u8)port_traced_random_next(), s.angle[1] = (u8)port_traced_random_next();
    s.rate[0] = (s8)(4 + math_randomBelow(5)), s.rate[1] = (s8)(4 + math_randomBelow(5));
    s.amplitude[0] = 6.0f * math_randomUnit(), s.amplitude[1] = 6.0f * math_randomUnit();
    s.damping = 0.9157f;
    memcpy(p->data, &s, sizeof s);
}

void fxtask_pointTrailUpdate(TimedTask* task) {
    PointTrailData d;
    memcpy(&d, task->data, sizeof d);
    // Saved before d.previous is overwritten, because the puffs need both ends of the move.
    const Vec3f previous = d.previous;
    const bool known = (d.flags & TRAIL_KNOWN) != 0;
    Vec3f point;
    if (trail_point(&d, &point)) {
        // Stored even when the move proves too long, so after a jump the next update measures from
        // the new place and smoke can resume at once.
        d.previous = point;
        d.flags |= TRAIL_KNOWN;
        const Vec3f moved = {point.x - previous.x, point.y - previous.y, point.z - previous.z};
        const float step2 = moved.x * moved.x + moved.y * moved.y + moved.z * moved.z;
        if (known && step2 <= kTrailMaxStep * kTrailMaxStep) {
            // With a draw of 0.5 and a frame time of 2, this adds about 0.609: the first update
            // spawns nothing, the second reaches 1.218, spawns one puff and keeps 0.218.
            d.accumulator += (0.2f + 0.209f * math_randomUnit()) * game_frameTime;
            // A loop rather than a single test, so a long frame can pay out several puffs.
            while (d.accumulator > 1.0f) {
                d.accumulator -= 1.0f;
                trail_puff(&previous, &point, &moved, task->ownerTag, task->list);
            }
        }
    }
    memcpy(task->data, &d, sizeof d);
}

// Stop and forget act only when the message names this task's character, by pointer or by the low
// byte of its id; null data matches nobody. Forget clears just the flag, so the next successful
// sample sets a new starting point without smoke. Other messages go to the shared handler with the
// addresses of the stored pointer and id.
void fxtask_pointTrailOnMessage(TimedTask* task, void* data, s32 message) {
    PointTrailData* d = (PointTrailData*)task->data;
    if (message == TRAIL_STOP_MESSAGE || message == TRAIL_FORGET_MESSAGE) {
        const struct {
            Character* record;
            u32 id;
        }* m = (decltype(m))data;
        const bool ours = m != nullptr && (m->record == d->character || (u8)m->id == d->characterId);
        if (!ours) return;
        if (message == TRAIL_STOP_MESSAGE) object_kill((ObjectHeader*)task);
        else d->flags &= (u8)~TRAIL_KNOWN;
        return;
    }
    task_handleRefMessage(data, message, (void**)&d->character, &d->characterId, task);
}
