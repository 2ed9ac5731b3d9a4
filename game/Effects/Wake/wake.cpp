// Side wakes of a character. See wake.h.
#include "game/Effects/Wake/wake.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/characters/character.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/geometry.h"
#include "game/core/math_convert.h"
#include "game/core/math_interp.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "port_calltrace.h"

// Lays, moves and draws the two ribbons a character trails beside it, and restarts them after its
// model has been away. wake_lay drops points into each particle system's ring, wake_move spreads,
// fades and trims them, and wake_draw turns what is left into a strip of vertex triples. The slots
// in WakeOwner are the shared state: a wake or task clears its own slot when it stops or is
// removed, so the owner is not left pointing at it. When the joints vanish, wake_lay stops the
// wake and leaves a task that polls until it can call wake_create again.
const u8 WakeLevelColours[WAKE_LEVEL_SETTINGS][3] = {
    {255, 255, 255}, {255, 255, 255}, {190, 100, 0},   {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
    {30, 200, 10},   {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
};

namespace {

enum : s32 {
    WAKE_TIMER = 300,
    TASK_TIMER = 300,
    TEXTURE_ROW = 57,
    LOAD_MODE = 62,
    COMBINE_PRESET = 7,
    TRIPLE_BYTES = 48,
    SCROLL_WRAP = 1024,
};

// Contains WAKE_EMITTING (0x02), so a new wake starts out emitting until wake_stop clears that
// bit.
constexpr u16 WAKE_FLAGS = 0x42;
constexpr u32 GEOMETRY_SET = 0x1;
constexpr u32 GEOMETRY_CLEAR = 0x160600;
constexpr u32 OTHER_HIGH = 0x82CA0;
constexpr u32 OTHER_LOW = 0x5049D8;
constexpr float STILL = 0.0001f;
// A liquid height below this counts as no liquid, and the character's own height is used instead.
constexpr float NO_SURFACE_BELOW = -9500.0f;
constexpr float LAY_SEARCH = 100.0f;
constexpr float MOVE_SEARCH = 30.0f;
constexpr float WORLD_BOX = 20000.0f;


ParticleSystem** wakeSlot(WakeOwner* o, s32 side) { return side == WAKE_CLASS_LEFT ? &o->leftWake : &o->rightWake; }
TimedTask** taskSlot(WakeOwner* o, s32 side) { return side == WAKE_CLASS_LEFT ? &o->leftTask : &o->rightTask; }

float referenceHeight(const Character* ch) {
    return ch->liquidSurfaceY < NO_SURFACE_BELOW ? ch->posY : ch->liquidSurfaceY;
}

// The point beside the character, at right angles to its movement since
// the wake last looked (to its heading when it stood still).
bool sidePoint(const WakeOwner* o, s32 side, float lastX, float lastZ, Vec3f* out) {
    // The result is the unit direction turned by a right angle and scaled by sideDistance. Moving
    // along +z gives (0, 1), so class 7 lies towards -x and class 6 towards +x. Without joints
    // there is no point, and callers take that as the model being away.
    const Character* ch = o->character;
    if (ch->joints == nullptr) return false;
    float dx = ch->posX - lastX, dz = ch->posZ - lastZ;
    if (fabsf(dx) <= STILL && fabsf(dz) <= STILL) {
        // With 256 steps to a turn, the cosine of a - 64 is the sine of a, so this is the unit
        // heading (sin, cos). Taking this branch also keeps a zero length out of the division
        // below.
        s32 a = character_headingByteAngle(ch);
        dx = math_cosByteWrapped(a - 64);
        dz = math_cosByteWrapped(a);
    } else {
        float l = sqrtf(dx * dx + dz * dz);
        dx /= l, dz /= l;
    }
    float px = -dz, pz = dx;  // class 7's side
    if (side == WAKE_CLASS_LEFT) px = -px, pz = -pz;
    *out = {ch->posX + px * o->sideDistance, referenceHeight(ch), ch->posZ + pz * o->sideDistance};
    return true;
}

// Looks for ground from height `from` down to `to`. On failure *height keeps its old value;
// outside the world box no search is made and the point counts as having no surface.
bool onSurface(ParticleSystem* s, float x, float z, float from, float to, float* height) {
    if (fabsf(x) > WORLD_BOX || fabsf(z) > WORLD_BOX) return false;
    Vec3f p = {x, from, z};
    GroundHit* ground = (GroundHit*)s->anchor;
    if (!collision_findPropGround(&p, 0, ground, to)) return false;
    *height = ground->height;
    return true;
}

// Owner and side are read before wake_stop, which clears the owner. The task carries both so that
// wake_waitUpdate can call wake_create with them; if no task can be made, this side simply stays
// without a wake.
void startWaiting(ParticleSystem* s) {
    WakeData* d = wake_data(s);
    WakeOwner* o = d->owner;
    const s32 side = (s32)s->t.psClass;
    wake_stop(s);
    if (o == nullptr) return;
    TimedTask* task = task_createSimple(TASK_TIMER, -1, WAKE_TASK_UPDATE, 0, WAKE_TASK_KIND, sizeof(WakeTaskData),
                                        OBJECT_NO_OWNER, 0);
    if (task == nullptr) return;
    WakeTaskData* w = (WakeTaskData*)task->data;
    w->owner = o;
    w->side = side;
    *taskSlot(o, side) = task;
}

// A stopped wake's owner is gone from its record: only a wake that still
// has one clears its slot.
void forgetOwner(ParticleSystem* s) {
    WakeOwner* o = wake_data(s)->owner;
    if (o == nullptr) return;
    // The slot may already hold a newer wake made by wake_create, so it is cleared only if it
    // still names this one.
    ParticleSystem** slot = wakeSlot(o, (s32)s->t.psClass);
    if (*slot == s) *slot = nullptr;
}

}  // namespace

const u8* wake_levelColour() {
    s32 setting = particle_levelSetting();
    return WakeLevelColours[setting >= 0 && setting < WAKE_LEVEL_SETTINGS ? setting : 0];
}

ParticleSystem* wake_create(WakeOwner* o, s32 side) {
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    Character* ch = o->character;
    t.timer = WAKE_TIMER;
    t.flags = WAKE_FLAGS;
    // Passing the character's present position as the last one makes the movement zero, so the
    // first side point comes from the heading. If the joints are missing the flag stays clear, and
    // wake_lay tries again.
    if (sidePoint(o, side, ch->posX, ch->posZ, &t.origin)) t.flags |= WAKE_POINT_FOUND;
    t.psClass = (u32)side;
    t.extraIndex = -1;
    t.capacity = WAKE_CAPACITY;
    ParticleSystem* s = psys_create(&t, sizeof(WakeData), sizeof(WakePoint), WAKE_HANDLERS, WAKE_HANDLERS,
                                    WAKE_HANDLERS, 0, 0, &o->ground, OBJECT_NO_OWNER, 1);
    *wakeSlot(o, side) = s;
    if (s == nullptr) return nullptr;
    WakeData* d = wake_data(s);
    memset(d, 0, sizeof *d);
    d->owner = o;
    d->flags = WAKE_TAIL_RAMP | WAKE_HEAD_RAMP;
    d->pointsPerUnit = 0.015f;
    d->lastSide = t.origin;
    d->characterX = ch->posX, d->characterZ = ch->posZ;
    const u8* colour = wake_levelColour();
    d->red = colour[0], d->green = colour[1], d->blue = colour[2];
    // The fade normally ends a point well before its life does: at one tick per update the delay
    // uses up 40 ticks, then alpha falls from 255 by 25 a tick and is below zero after 11 more.
    d->pointLife = 200;
    d->startAlpha = 255;
    d->fadeDelay = 40;
    d->fadeRate = 25;
    d->startSize = 5.8f;
    d->growth = 1.0f;
    d->tailRampCount = 3, d->tailRampStep = 85, d->headRampCount = 3, d->headRampStep = 85;
    d->frameStepBase = 136, d->frameStepRange = 196;
    d->scroll = 0;
    d->scrollSpeed = 6;
    d->span = 805;
    d->spreadSpeed = 1.5f;
    return s;
}

void wake_startPair(WakeOwner* o) {
    wake_create(o, WAKE_CLASS_LEFT);
    wake_create(o, WAKE_CLASS_RIGHT);
    // All four slots are overwritten without being looked at, so a pair that is still running must
    // be stopped with wake_stopPair first.
    o->leftTask = o->rightTask = nullptr;
}

// The wakes are only stopped, so points already laid go on fading without the owner. Waiting tasks
// are killed outright, or they could start a new wake later.
void wake_stopPair(WakeOwner* o) {
    if (o->leftWake != nullptr) wake_stop(o->leftWake);
    if (o->rightWake != nullptr) wake_stop(o->rightWake);
    for (s32 side = WAKE_CLASS_LEFT; side <= WAKE_CLASS_RIGHT; side++) {
        TimedTask* task = *taskSlot(o, side);
        *taskSlot(o, side) = nullptr;
        if (task != nullptr) object_kill((ObjectHeader*)task);
    }
}

void wake_stop(ParticleSystem* s) {
    WakeData* d = wake_data(s);
    // Must come before the owner is cleared, because the slot is found through it. A second
    // wake_stop finds no owner here and changes nothing more.
    forgetOwner(s);
    d->owner = nullptr;
    s->behaviour = 0;
    s->t.flags &= (u16)~WAKE_EMITTING;
    d->flags |= WAKE_STOPPED;
}

s32 wake_lay(ParticleSystem* s, s32) {
    WakeData* d = wake_data(s);
    WakeOwner* o = d->owner;
    // A stopped wake lays nothing more, while wake_move still ages the points it has.
    if (o == nullptr) return 1;
    const Character* ch = o->character;
    // A character without its model keeps the wake: below, the missing side
    // point stops it and a waiting task restarts it once the model is back.
    if (character_isGone(ch, o->characterId)) return 0;
    const s32 side = (s32)s->t.psClass;
    // No side point was found at creation, so the start is set now. lastSide equals the origin,
    // which makes the distance zero and avoids a long stretch of points from the zeroed origin. A
    // failure here just waits for the next call and starts no task.
    if (!(s->t.flags & WAKE_POINT_FOUND)) {
        Vec3f p;
        if (!sidePoint(o, side, d->characterX, d->characterZ, &p)) return 1;
        s->t.origin = p;
        d->lastSide = p;
        s->t.flags |= WAKE_POINT_FOUND;
    } else {
        Vec3f p;
        if (!sidePoint(o, side, d->characterX, d->characterZ, &p)) {
            startWaiting(s);
            return 1;
        }
        s->t.origin = p;
    }
    d->characterX = ch->posX, d->characterZ = ch->posZ;
    const Vec3f dv = {s->t.origin.x - d->lastSide.x, s->t.origin.y - d->lastSide.y, s->t.origin.z - d->lastSide.z};
    const float L = sqrtf(dv.x * dv.x + dv.y * dv.y + dv.z * dv.z);
    if (fabsf(dv.x) > STILL || fabsf(dv.y) > STILL || fabsf(dv.z) > STILL) d->accumulator += L * d->pointsPerUnit;
    // Earlier calls leave the accumulator at 1 or less, so getting past this test means it grew
    // just now. L is therefore above zero and n above 1 for the divisions below.
    if (!(d->accumulator > 1.0f)) return 1;
    // With an accumulator of 3.5, step is the path divided by 3.5; the loop lays at 3.5, 2.5 and
    // 1.5 and leaves 0.5, with lastSide at 3/3.5 of the path.
    const float n = d->accumulator;
    const Vec3f step = {dv.x / n, dv.y / n, dv.z / n};
    const float dt = game_frameTime;
    float age = d->ageCarry + dt;
    // Points are laid oldest first, each treated as a little younger. With an age of 0.07 and n of
    // 3.5 the ages are 0.07, 0.05 and 0.03, and about 0.01 is carried over.
    const float ageStep = age / n;
    // The same right-angle turn as in sidePoint, so points drift away from the character on their
    // own side.
    float sx = side == WAKE_CLASS_RIGHT ? -dv.z / L : dv.z / L;
    float sz = side == WAKE_CLASS_RIGHT ? dv.x / L : -dv.x / L;
    sx *= d->spreadSpeed, sz *= d->spreadSpeed;
    // The previous point was given the old direction; averaging it with the new one softens the
    // bend where the character turns.
    if (s->count > 0) {
        WakePoint* newest = wake_point(s, psys_ringPrevious(s, s->headSlot));
        newest->spreadX = (newest->spreadX + sx) * 0.5f;
        newest->spreadZ = (newest->spreadZ + sz) * 0.5f;
    }
    const float ref = referenceHeight(ch);
    Vec3f e = d->lastSide;
    while (d->accumulator > 1.0f) {
        // headSlot is the free slot after the newest point. What is written here joins the wake
        // only through psys_ringPush.
        WakePoint* p = wake_point(s, s->headSlot);
        memset(p, 0, sizeof *p);
        p->x = e.x, p->z = e.z;
        p->size = d->startSize + age * d->growth;
        p->alpha = d->startAlpha;
        p->fadeDelay = d->fadeDelay;
        p->ramp = 255;
        // wake_draw uses this value as the texture coordinate along the band; the random step
        // varies the stretch between points.
        p->frame = d->frameCounter;
        d->frameCounter = (s16)(d->frameCounter + math_randomRange(d->frameStepBase, d->frameStepRange));
        p->life = d->pointLife;
        p->spreadX = sx, p->spreadZ = sz;
        // Moves the point outward by the distance it would have drifted in its age, just as its
        // size was grown above.
        p->x += age * sx, p->z += age * sz;
        age -= ageStep;
        // Without a surface the point is not pushed and the next pass overwrites the slot. The
        // accumulator and position still advance, so the loop ends and the wake skips that spot.
        if (onSurface(s, p->x, p->z, ref + LAY_SEARCH, ref - LAY_SEARCH, &p->height)) psys_ringPush(s);
        d->accumulator -= 1.0f;
        e = {e.x + step.x, e.y + step.y, e.z + step.z};
    }
    d->lastSide = e;
    d->ageCarry = age;
    return 1;
}

s32 wake_move(ParticleSystem* s, s32) {
    WakeData* d = wake_data(s);
    // Trimming below keeps at least one point, so waiting for an empty ring would never end a
    // stopped wake. Fewer than two points also give wake_draw nothing to draw.
    if (s->count < 2 && (d->flags & WAKE_STOPPED)) return 0;
    const float dt = game_frameTime;
    const s32 ticks = (s32)game_frameTicks;
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
        WakePoint* p = wake_point(s, slot);
        // wake_draw lowers the ramps in place and its head ramp multiplies what it finds, so they
        // start over from 255 here.
        p->ramp = 255;
        p->life = (s16)(p->life - ticks);
        if (p->fadeDelay > 0)
            p->fadeDelay = (s16)(p->fadeDelay - ticks);
        else
            p->alpha = (s16)(p->alpha - d->fadeRate * ticks);
        p->x += dt * p->spreadX;
        p->z += dt * p->spreadZ;
        p->size += dt * d->growth;
        const float h = p->height;
        // The surface test stands first so that the height is refreshed on each pass, letting the
        // point follow a slope within 30 units up or down.
        bool ends = !onSurface(s, p->x, p->z, h + MOVE_SEARCH, h - MOVE_SEARCH, &p->height) || p->life < 0 ||
                    p->alpha < 0;
        if (ends) {
            p->alpha = 0;
            // The walk runs from newest to oldest, so cutting here also drops everything older.
            // The ended point stays as a transparent tail: with six points and an end at i = 3,
            // four remain.
            s->tail = (s8)slot;
            s->count = (s8)(i + 1);
            break;
        }
    }
    d->scroll = (s16)(d->scroll + d->scrollSpeed * ticks);
    if (s->count > 0) {
        const WakePoint* o = wake_point(s, s->tail);
        s->lightPosition = {o->x, o->height, o->z};
    } else {
        s->lightPosition = {0.0f, 0.0f, 0.0f};
    }
    return 1;
}

DisplayListCommand* wake_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    if (s->count < 2) return gfx;
    const s32 maxTriples = s->t.capacity + 6;
    u8* block = (u8*)fxutil_getFrameBlock(s->frameBlocks, view, maxTriples * TRIPLE_BYTES, nullptr);
    if (block == nullptr) return gfx;
    WakeData* d = wake_data(s);
    if (d->flags & WAKE_TAIL_RAMP) {
        s32 slot = s->tail;
        // With a step of 85 the oldest three points get 0, 85 and 170, and the fourth keeps 255.
        for (s32 k = 0; k < d->tailRampCount && k < s->count; k++, slot = math_ringNext(slot, s->t.capacity))
            wake_point(s, slot)->ramp = (u16)(k * d->tailRampStep);
    }
    if (d->flags & WAKE_HEAD_RAMP) {
        s32 slot = psys_ringPrevious(s, s->headSlot);
        for (s32 k = 0; k < d->headRampCount && k < s->count; k++, slot = psys_ringPrevious(s, slot)) {
            WakePoint* p = wake_point(s, slot);
            // Multiplying lets both ramps act on a short wake. With three points the tail ramp
            // gives 0, 85, 170 from the oldest, and this turns them into 0, 28, 0.
            p->ramp = (u16)(p->ramp * (k * d->headRampStep) / 256);
        }
    }
    u8 sync = 0;
    const SpriteInfo* info = quad_spriteInfo(TEXTURE_ROW);
    if (info != nullptr) gfx = dl_setTexture(gfx, info, 0, 0, 0, 0, TEXTURE_ROW, 6, nullptr, &sync, LOAD_MODE);
    gfx = dl_setGeometryMode(gfx, GEOMETRY_SET, GEOMETRY_CLEAR);
    gfx = dl_setEnvColour(gfx, d->red, d->green, d->blue, 255, &sync);
    gfx = dl_setPrimColour(gfx, 0, 0, 255, 255, 255, 0, &sync);
    gfx = dl_setCombinePreset(gfx, COMBINE_PRESET, &sync);
    gfx = dl_setOtherMode(gfx, OTHER_HIGH | (info != nullptr ? sprite_paletteMode : 0u), OTHER_LOW, &sync);
    // Keeps the coordinates within s16 by dropping whole multiples of 1024: a scroll of 31968 plus
    // the span 805 is 32773, so the scroll becomes 224.
    if ((s32)d->scroll + (s32)d->span > 32767) d->scroll = (s16)(d->scroll % SCROLL_WRAP);
    const s32 tLow = d->scroll, tHigh = d->scroll + d->span, tMid = (tLow + tHigh) / 2;
    // Vertex 0 lies on the left of the path and vertex 2 on the right. Swapping the ends mirrors
    // the texture, giving both wakes tLow on their outer edge.
    const bool left = s->t.psClass == WAKE_CLASS_LEFT;
    const s32 tA = left ? tLow : tHigh, tB = left ? tHigh : tLow;

    // The walk's points newest first: the system's position while emitting.
    struct Spot {
        float x, y, z, size;
        s32 frame, alpha;
    } spots[WAKE_CAPACITY + 1];
    s32 n = 0;
    s32 slot = psys_ringPrevious(s, s->headSlot);
    const WakePoint* newest = wake_point(s, slot);
    if (s->t.flags & WAKE_EMITTING)
        spots[n++] = {s->t.origin.x, s->t.origin.y, s->t.origin.z, d->startSize, newest->frame,
                      newest->alpha * newest->ramp / 256};
    for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
        const WakePoint* p = wake_point(s, slot);
        spots[n++] = {p->x, p->height, p->z, p->size, p->frame, p->alpha * p->ramp / 256};
    }
    s32 written = 0;
    for (s32 i = 0; i < n && written < maxTriples; i++) {
        float dx, dz;
        // The first spot has none before it and looks ahead to the second, which exists because
        // count is at least 2. Both branches point from newer to older, so the strip does not
        // twist.
        if (i == 0) {
            dx = spots[1].x - spots[0].x, dz = spots[1].z - spots[0].z;
            if (fabsf(dx) > STILL || fabsf(dz) > STILL) {
                float l = sqrtf(dx * dx + dz * dz);
                dx /= l, dz /= l;
            }
        } else {
            dx = spots[i].x - spots[i - 1].x, dz = spots[i].z - spots[i - 1].z;
            float l = sqrtf(dx * dx + dz * dz);
            // Two spots at the same place leave a zero direction, and so a triple of no width, in
            // place of a division by zero.
            if (l != 0.0f) dx /= l, dz /= l;
        }
        const Spot& sp = spots[i];
        const float wx = -dz * sp.size, wz = dx * sp.size;
        EffectVertex* v = (EffectVertex*)(block + written * TRIPLE_BYTES);
        memset(v, 0, TRIPLE_BYTES);
        const float xs[3] = {sp.x + wx, sp.x, sp.x - wx}, zs[3] = {sp.z + wz, sp.z, sp.z - wz};
        const s32 ts[3] = {tA, tMid, tB};
        for (s32 k = 0; k < 3; k++) {
            v[k].x = (s16)math_truncToInt(xs[k]);
            v[k].y = (s16)math_truncToInt(sp.y);
            v[k].z = (s16)math_truncToInt(zs[k]);
            v[k].flag = 0;
            v[k].s = (s16)sp.frame;
            v[k].t = (s16)ts[k];
            v[k].r = v[k].g = v[k].b = 255;
            v[k].a = 0;
        }
        // Only the middle vertex gets the point's alpha; the edges stay at 0, so the band fades
        // out to both sides.
        v[1].a = (u8)math_clampByte(sp.alpha);
        written++;
        if (written >= 2) {
            // Loads six vertices, the previous triple as 0 to 2 and this one as 3 to 5. Indices
            // are stored doubled, so the four triangles are 0-3-4, 0-4-1, 1-4-5 and 1-5-2.
            gfx = dl_emit(gfx, dl_word(DL_OP_VTX, 0x00600C), (u32)(uintptr_t)(block + (written - 2) * TRIPLE_BYTES));
            gfx = dl_emit(gfx, dl_word(DL_OP_TRI1, 0x000608), 0);
            gfx = dl_emit(gfx, dl_word(DL_OP_TRI1, 0x000802), 0);
            gfx = dl_emit(gfx, dl_word(DL_OP_TRI1, 0x02080A), 0);
            gfx = dl_emit(gfx, dl_word(DL_OP_TRI1, 0x020A04), 0);
        }
    }
    return gfx;
}

// Message 10: the data's first word a character, its second an id byte.
void wake_onMessage(ParticleSystem* s, void* data, s32 code) {
    if (code != WAKE_MSG_STOP) return;
    WakeOwner* o = wake_data(s)->owner;
    if (o == nullptr) return;
    u32 words[2];
    memcpy(words, data, sizeof words);
    // Either match is enough, and the wake is stopped, not killed, so its laid points can fade.
    if (words[0] == (u32)(uintptr_t)o->character || words[1] == o->characterId) wake_stop(s);
}

void wake_kill(ParticleSystem* s) {
    forgetOwner(s);
    psys_killDefault(s);
}

void wake_delete(ParticleSystem* s) {
    forgetOwner(s);
    psys_deleteDefault(s);
}

// ---- The waiting task ----

static void wake_forgetTask(TimedTask* task) {
    WakeTaskData* w = (WakeTaskData*)task->data;
    if (w->owner == nullptr) return;
    TimedTask** slot = taskSlot(w->owner, w->side);
    // A slot that has since been emptied or given to another task is left alone, as when
    // wake_stopPair clears it before the kill.
    if (*slot == task) *slot = nullptr;
}

void wake_waitUpdate(TimedTask* task) {
    WakeTaskData* w = (WakeTaskData*)task->data;
    WakeOwner* o = w->owner;
    if (o != nullptr && !character_isGone(o->character, o->characterId)) {
        // The one case that keeps waiting: the character is still there but has no joints yet. If
        // it is gone, the task ends without making a wake.
        if (o->character->joints == nullptr) return;
        wake_create(o, w->side);
    }
    wake_forgetTask(task);
    // With the owner cleared, the later kill and delete handlers no longer touch it. The task ends
    // through its timer, and does so even if wake_create returned null.
    w->owner = nullptr;
    task->timer = -1;
    task->flags |= TASK_FLAG_COUNTDOWN;
}

void wake_waitOnMessage(TimedTask* task, void* data, s32 code) {
    if (code != OBJECT_MSG_RECORD_GONE) return;
    WakeTaskData* w = (WakeTaskData*)task->data;
    if (w->owner == nullptr) return;
    void* record;
    memcpy(&record, data, sizeof record);
    // The message holds the record's pointer in its first four bytes and the id byte right after;
    // either one identifies the character.
    if (record == w->owner->character || ((const u8*)data)[4] == w->owner->characterId) {
        wake_forgetTask(task);
        w->owner = nullptr;
        object_kill((ObjectHeader*)task);
    }
}

void wake_waitKill(TimedTask* task) {
    wake_forgetTask(task);
    task_kill(task);
}

void wake_waitDelete(TimedTask* task) {
    wake_forgetTask(task);
    task_free(task);
}
