// Sparkle fountains: timed tasks that emit sparkle sprites (kind-5 world sprites) around a centre every frame.

#include "game/objects/sparkle_fountain.h"

#include <cstring>

#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/objsprite.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/spritespray.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Emits short-lived sprites from timed tasks and animates them with per-frame hooks. A task update
// adds rate times frame time to a credit kept in the task data and spawns a sprite for each unit
// spent; the start functions first copy a waiting task's settings into a new fountain task.
// Spawning turns the sprite's life into a schedule and copies it into the memory right behind the
// sprite, where the hooks read it as life runs down. The variant picks both the schedule struct
// and the hook, so the two must stay matched.
GAME_BSS2 const SpriteInfo* sparkle_image;

namespace {

enum : s32 {
    // Byte counts for the task data: 32 stops just before the swell pair, which only fillC reads,
    // and 36 takes in the whole struct.
    FOUNTAIN_DATA_B = 32,
    FOUNTAIN_DATA_C = 36,
    SPARKLE_SIZE = 2000,        // the hooks set the real size from the first frame
    SPARKLE_FRAMES = 1,         // the sparkle image has one frame
    DROP_DONE = -9999,
    DROP_GRAVITY_BASE = 80,     // + random 0..80
    TINTED_MODE_WORD = 0x520003,
};
const u32 SPARKLE_MODE_WORD = 0xC0001;
const u16 SPARKLE_FLAGS = 0x120;
const u16 TINTED_FLAGS = OBJSPRITE_EXT_OWN_ENV | OBJSPRITE_EXT_TEXTURE_WORD;

// Truncation keeps a step times its tick count at or under the target: 255 / 6 is 42, and 6 * 42
// is 252. Short lives reach the zero case: speed 100 gives life 2 and quarter 0.
s16 over(s32 a, s32 b) { return (s16)(b == 0 ? 0 : a / b); }

enum Variant { FLY, STAY, SWELL };

// What every variant's schedule starts from.
struct Sparkle {
    s32 life, quarter, half, size;
};

// Two byte angles give the direction and r the distance. Taking 64, a quarter turn, off an angle
// turns its cosine into a sine, so the offset has length r. As r is drawn evenly, points crowd
// towards the centre.
void sparkleAt(const FountainTaskData* d, float* point) {
    const s32 a = (s32)(port_traced_random_next() & 0xFF);
    const s32 b = (s32)(port_traced_random_next() & 0xFF);
    const float r = math_randomUnit() * d->radius;
    const float cb = math_cosByteWrapped(b);
    point[0] = d->centre[0] + math_cosByteWrapped(a - 64) * cb * r;
    point[1] = d->centre[1] - math_cosByteWrapped(b - 64) * r;
    point[2] = d->centre[2] + math_cosByteWrapped(a) * cb * r;
}

// A world coordinate as 24.8: the whole units and the fraction byte.
void placeAxis(float v, s16* whole, u8* fraction) {
    // The shift rounds down, so the fraction is never negative: -1.25 becomes -320, stored as
    // whole -2 and fraction 192.
    const s32 fixed = (s32)(v * 256.0f);
    *whole = (s16)(fixed >> 8);
    *fraction = (u8)(fixed & 0xFF);
}

void fillA(SparkleDataA* e, const Sparkle& k, const FountainTaskData* d, const float* point) {
    memset(e, 0, sizeof *e);
    // Life counts down, so a start is the larger number. With life 25, quarter 6 and half 12,
    // alpha rises by 42 per tick until 19, and size by a thirteenth of its peak until 12.
    e->fadeInStep = over(255, k.life - (k.life - k.quarter));
    e->fadeInStart = (s16)k.life, e->fadeInEnd = (s16)(k.life - k.quarter);
    e->growStep = over(k.size, k.life - k.half);
    e->growStart = (s16)k.life, e->growEnd = (s16)k.half;
    e->moveEnd = (s16)k.half;
    for (s32 i = 0; i < 3; i++) {
        // Covers the offset from centre to point in half a life. An offset of -10 over half 8
        // gives -320, split into -2 and 192; the hook joins the parts again. A half of 0 leaves
        // the sprite still.
        const s32 fixed = k.half == 0 ? 0 : (s32)((point[i] - d->centre[i]) / (float)k.half * 256.0f);
        e->velocity[i] = (s16)(fixed >> 8);
        e->velocityFrac[i] = (s16)(fixed & 0xFF);
    }
    e->fadeOutStart = (s16)k.quarter, e->fadeOutStep = over(255, k.quarter);
    e->shrinkStart = (s16)k.half, e->shrinkStep = over(k.size, k.half);
}

// Sets every field, so nothing uninitialised from the union is copied behind the sprite; a new
// field must be set here too.
void fillB(SparkleDataB* e, const Sparkle& k) {
    e->fadeInStep = over(255, k.life - (k.life - k.quarter));
    e->fadeInStart = (s16)k.life, e->fadeInEnd = (s16)(k.life - k.quarter);
    e->growStep = over(k.size, k.life - k.half);
    e->growStart = (s16)k.life, e->growEnd = (s16)k.half;
    e->fadeOutStart = (s16)k.quarter, e->fadeOutStep = over(255, k.quarter);
    e->shrinkStart = (s16)k.half, e->shrinkStep = over(k.size, k.half);
}

void fillC(SparkleDataC* e, const Sparkle& k, const FountainTaskData* d) {
    e->fadeInStep = over(255, k.life - (k.life - k.quarter));
    e->fadeInStart = (s16)k.life, e->fadeInEnd = (s16)(k.life - k.quarter);
    e->growStep = over(k.size, k.life - k.half);
    e->growStart = (s16)k.life, e->growEnd = (s16)k.half;
    e->tintStart = (s16)k.half, e->tintStep = over(255, k.half);
    e->fadeOutStart = (s16)k.quarter, e->fadeOutStep = over(255, k.quarter);
    e->swellStart = (s16)k.half;
    e->swellStep = (s16)math_randomRange(d->swellMin, d->swellRange);
    e->dropStart = (s16)k.half;
    e->dropGravity = (s16)(DROP_GRAVITY_BASE + (s32)math_randomBelow(81));
}

void spawnSparkle(const TimedTask* task, const FountainTaskData* d, Variant v) {
    float point[3];
    sparkleAt(d, point);
    u16 mirror = (port_traced_random_next() & 1) ? OBJSPRITE_EXT_MIRROR_X : 0;
    if (port_traced_random_next() & 1) mirror |= OBJSPRITE_EXT_MIRROR_Y;
    const s32 speed = math_randomRange(d->speedMin, d->speedRange);
    Sparkle k;
    // Speeds past 256 (and 0) give a sparkle of no life.
    k.life = speed <= 0 ? 0 : (256 / speed) * SPARKLE_FRAMES;
    k.quarter = k.life >> 2;
    k.half = k.life >> 1;
    k.size = math_randomRange(d->sizeMin, d->sizeRange);
    union {
        SparkleDataA a;
        SparkleDataB b;
        SparkleDataC c;
    } e;
    u32 bytes = 0;
    switch (v) {
    case FLY: fillA(&e.a, k, d, point), bytes = sizeof e.a; break;
    case STAY: fillB(&e.b, k), bytes = sizeof e.b; break;
    case SWELL: fillC(&e.c, k, d), bytes = sizeof e.c; break;
    }
    // Tested after the random draws, so a spawn without an image uses up as many draws as one with
    // it.
    if (sparkle_image == nullptr) return;
    SpriteRecord r;
    memset(&r, 0, sizeof r);
    r.image = sparkle_image;
    r.hookLow = (s16)(SPARKLE_MODE_WORD & 0xFFFF);
    r.hookHigh = (s16)(SPARKLE_MODE_WORD >> 16);
    r.animSpeed = (s16)speed;
    // FLY starts at the centre and its velocity carries it towards the point; the other variants
    // appear at the point itself.
    const float* at = v == FLY ? d->centre : point;
    placeAxis(at[0], &r.pos[0], &r.fracX);
    placeAxis(at[1], &r.pos[1], &r.fracY);
    placeAxis(at[2], &r.pos[2], &r.fracZ);
    r.scaleX = r.scaleY = SPARKLE_SIZE;
    r.life = (s16)k.life;
    if (v == SWELL) r.colour[0] = 5;
    else r.colour[0] = r.colour[1] = r.colour[2] = 255;
    r.flags = (u16)(SPARKLE_FLAGS | mirror);
    r.frameHook = (s8)(v == FLY ? SPARKLE_HOOK_A : v == STAY ? SPARKLE_HOOK_B : SPARKLE_HOOK_C);
    ObjectHeader* s = objsprite_createExtended(&r, 0, bytes, -1, task->ownerTag, task->list);
    if (s != nullptr) memcpy((u8*)s + sizeof(ObjSpriteExtended), &e, bytes);
}

void emit(TimedTask* task, Variant v) {
    FountainTaskData* d = (FountainTaskData*)task->data;
    d->accumulator += d->rate * game_frameTime;
    // A credit of 2.3 spawns two and carries 0.3 over, which keeps the average rate steady when
    // frame length varies. Exactly 1.0 waits for the next update.
    while (d->accumulator > 1.0f) {
        spawnSparkle(task, d, v);
        d->accumulator -= 1.0f;
    }
}

void startFountain(TimedTask* waiting, s32 update, u32 bytes) {
    const FountainWaitData* w = (const FountainWaitData*)waiting->data;
    TimedTask* t = task_createSimple(w->duration, -1, update, TASK_FLAG_COUNTDOWN, 0, bytes, waiting->ownerTag,
                                     waiting->list);
    if (t == nullptr) return;
    FountainTaskData d;
    memset(&d, 0, sizeof d);
    memcpy(d.centre, w->centre, sizeof d.centre);
    d.radius = w->radius;
    d.accumulator = 0.0f;
    d.rate = w->rate;
    d.speedMin = w->speedMin, d.speedRange = w->speedRange;
    d.sizeMin = w->sizeMin, d.sizeRange = w->sizeRange;
    d.swellMin = w->swellMin, d.swellRange = w->swellRange;
    // Copies bytes rather than sizeof d, because the variant-2 task asked for only 32 and the full
    // struct would run 4 past them.
    memcpy(t->data, &d, bytes);
}

// ---- The hooks' steps, on the sprite's life a ----

ObjSpriteExtended* spriteOf(ObjectHeader* inst) { return (ObjSpriteExtended*)inst; }
template <typename T> T* dataOf(ObjectHeader* inst) { return (T*)((u8*)inst + sizeof(ObjSpriteExtended)); }
void setSize(ObjSpriteExtended* s, s32 size) { s->width = s->height = (s16)size; }

// Alpha and size are worked out from life, not added up, so a skipped tick leaves no lasting
// error. Both tests are strict: on the end tick itself the last value stays. Fewer than quarter
// steps are taken, so alpha cannot pass 255.
template <typename T> void fadeInAndGrow(ObjSpriteExtended* s, const T* e) {
    const s32 a = s->life;
    if (e->fadeInEnd < a) s->prim[3] = (u8)((e->fadeInStart - a) * e->fadeInStep);
    if (e->growEnd < a) setSize(s, e->growStep * (e->growStart - a));
}
template <typename T> void fadeOut(ObjSpriteExtended* s, const T* e) {
    if (s->life < e->fadeOutStart) s->prim[3] = (u8)(s->life * e->fadeOutStep);
}
template <typename T> void shrink(ObjSpriteExtended* s, const T* e) {
    if (s->life < e->shrinkStart) setSize(s, s->life * e->shrinkStep);
}

// Joins both parts so that the fraction carries into the whole units: 10 and 128 make 2688, two
// ticks at -320 leave 2048, stored as 8 and 0.
void moveAxis(s16* whole, u8* fraction, s32 velocity) {
    const s32 fixed = ((s32)*whole << 8 | *fraction) + (s32)game_frameTicks * velocity;
    *whole = (s16)(fixed >> 8);
    *fraction = (u8)(fixed & 0xFF);
}

void swellAndDrop(ObjSpriteExtended* s, SparkleDataC* e) {
    if (s->life < e->swellStart) {
        // Adds to the current width, unlike the growing phase, so the result depends on the size
        // already reached and on the ticks elapsed.
        const s32 grown = s->width + e->swellStep * (s32)game_frameTicks;
        setSize(s, grown);
    }
}
void drop(ObjSpriteExtended* s, SparkleDataC* e) {
    if (s->life < e->dropStart) {
        // Acts as a latch: accY is written once, and not again unless life falls below -9999.
        e->dropStart = DROP_DONE;
        s->accY = e->dropGravity;
    }
}
void tintTo(ObjSpriteExtended* s, s32 level) { s->env[0] = s->env[1] = s->env[2] = (u8)level; }

}  // namespace

void fountain_updateA(TimedTask* task) { emit(task, FLY); }
void fountain_updateB(TimedTask* task) { emit(task, STAY); }
void fountain_updateC(TimedTask* task) { emit(task, SWELL); }
void fountain_startB(TimedTask* waiting) { startFountain(waiting, FOUNTAIN_UPDATE_B, FOUNTAIN_DATA_B); }
void fountain_startC(TimedTask* waiting) { startFountain(waiting, FOUNTAIN_UPDATE_C, FOUNTAIN_DATA_C); }

void sparkle_hookA(ObjectHeader* inst) {
    ObjSpriteExtended* s = spriteOf(inst);
    const SparkleDataA* e = dataOf<SparkleDataA>(inst);
    fadeInAndGrow(s, e);
    if (e->moveEnd < s->life) {
        moveAxis(&s->pos[0], &s->fracX, e->velocity[0] * 256 + (e->velocityFrac[0] & 0xFF));
        moveAxis(&s->pos[1], &s->fracY, e->velocity[1] * 256 + (e->velocityFrac[1] & 0xFF));
        moveAxis(&s->pos[2], &s->fracZ, e->velocity[2] * 256 + (e->velocityFrac[2] & 0xFF));
    }
    fadeOut(s, e);
    shrink(s, e);
}

void sparkle_hookB(ObjectHeader* inst) {
    ObjSpriteExtended* s = spriteOf(inst);
    const SparkleDataB* e = dataOf<SparkleDataB>(inst);
    fadeInAndGrow(s, e);
    fadeOut(s, e);
    shrink(s, e);
}

void sparkle_hookC(ObjectHeader* inst) {
    ObjSpriteExtended* s = spriteOf(inst);
    SparkleDataC* e = dataOf<SparkleDataC>(inst);
    fadeInAndGrow(s, e);
    fadeOut(s, e);
    swellAndDrop(s, e);
    if (s->life < e->tintStart) {
        tintTo(s, s->life * e->tintStep);
        s->textureWord = TINTED_MODE_WORD;
        s->flags |= TINTED_FLAGS;
        // Hook D takes over from here, so the mode word and flags are set once while the fade,
        // swell and tint go on there.
        s->update = SPARKLE_HOOK_D;
    }
    drop(s, e);
}

void sparkle_hookD(ObjectHeader* inst) {
    ObjSpriteExtended* s = spriteOf(inst);
    SparkleDataC* e = dataOf<SparkleDataC>(inst);
    fadeInAndGrow(s, e);
    fadeOut(s, e);
    swellAndDrop(s, e);
    drop(s, e);
    // With half 12 the step is 21, so life 11 gives 231 and life 0 gives black. Life starts at 256
    // at most and is below half by now, so the mask does not alter a life of 0 or more.
    tintTo(s, (s->life & 0xFF) * e->tintStep);
}
