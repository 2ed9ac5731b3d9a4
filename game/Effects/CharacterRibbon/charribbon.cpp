// Character-attached ribbon trails: the effect source task and its ribbon.
#include "game/Effects/CharacterRibbon/charribbon.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/characters/character.h"
#include "game/core/dl_words.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"

// Draws a rising ribbon behind a point on a character's body. A source task follows the point and
// starts a ribbon once it has been visible for two updates running without a jump. charribbon_emit
// drops points along the source's path into a ring, charribbon_move lifts them, and
// charribbon_limit trims the length and sets the texture phase and alpha that charribbon_draw
// turns into a strip. Source and ribbon point at each other, so whichever ends first must clear
// the other's pointer; a ribbon cut loose from its source fades out by itself.
enum : u32 {
    CHARRIBBON_GEOMETRY_SET = 0x00200005,
    CHARRIBBON_GEOMETRY_CLEAR = 0x001F0600,
    CHARRIBBON_COMBINE = 76,
    CHARRIBBON_RENDER = 1,
    CHARRIBBON_OTHER_HIGH = 0x00082CA0,
    CHARRIBBON_PAIR = 32,
};

// A joint index and an offset in that joint's own space, turned into a world position by the
// joint's matrix.
struct AttachPoint {
    u8 joint;
    Vec3f offset;
};
static const AttachPoint fxsource_attachPoints[FXSOURCE_ATTACH_POINTS] = {
    {15, {-21, -12, 32}}, {17, {-22, -4, 16}}, {15, {-8, 24, 2}}, {2, {-24, 16, 18}},
    {6, {6, 14, 35}},     {6, {35, 27, 59}},   {14, {-79, 18, 36}},
};

static CharRibbonExtra* charribbon_extra(ParticleSystem* s) { return (CharRibbonExtra*)s->extra; }
static CharRibbonPoint* charribbon_point(ParticleSystem* s, s32 slot) {
    return (CharRibbonPoint*)psys_element(s, slot, CHARRIBBON_POINT_SIZE);
}

// ---- The source.

static EffectSourceTask* fxsource_create(s32 timer, s32 flags, s32 sourceKind, s32 sourceBytes, float maxStep,
                                         s32 ownerTag, s32 list) {
    TimedTask* t = task_create(timer, -1, FXSOURCE_UPDATE, -1, flags, FXSOURCE_TASK_KIND, (u32)(24 + sourceBytes),
                               ownerTag, list);
    if (t == nullptr) return nullptr;
    EffectSourceTask* s = (EffectSourceTask*)t;
    s->ribbon = nullptr;
    s->sourceKind = (u8)sourceKind;
    s->flags = 0;
    s->x = s->y = s->z = 0.0f;
    s->maxStep = maxStep;
    return s;
}

EffectSourceTask* fxtask_createForCharacter(Character* ch, s32 attachPoint, s32 condition, s32 ownerTag, s32 list) {
    EffectSourceTask* s = fxsource_create(300, 0, 0, 8, FXSOURCE_MAX_STEP, ownerTag, list);
    if (s == nullptr) return nullptr;
    s->character = ch;
    s->characterId = ch->id;
    s->attachPoint = (u8)attachPoint;
    s->condition = (s8)condition;
    return s;
}

void fxtask_stopForCharacter(Character* ch) {
    // The receiver reads this as raw bytes: the pointer first, then the id at byte 4, so the field
    // order is fixed.
    struct {
        Character* character;
        u32 id;  // the id byte first
    } data = {ch, (u32)ch->id};
    task_broadcast(&data, FXSOURCE_STOP_MESSAGE);
}

// Tells whether the character's present look or state rules the ribbon out. Each source picks one
// test by its condition number, and a number outside 0 to 2 never hides it.
static bool fxsource_conditionHides(const Character* ch, s32 condition) {
    switch (condition) {
    case 0: return (ch->hiddenParts & 0x2) || ch->animId == 4 || ch->animId == 10 || ch->animId == 12;
    case 1: return ch->animId == 0;
    case 2: return ch->liquidState != 0;
    default: return false;
    }
}

// Source kind 0: a point of the character's body.
static s32 fxsource_followCharacter(EffectSourceTask* s) {
    Character* ch = s->character;
    // Returning 0 means the character has gone or its slot holds another one, and the update then
    // ends the source. Being merely hidden or partly transparent returns 1 with flag bit 0 clear.
    if (ch->classId == 0 || ch->id != s->characterId) return 0;
    if (ch->joints != nullptr && ch->alpha == 255) {
        // An attach point beyond the table falls back to entry 0.
        const AttachPoint& a = fxsource_attachPoints[s->attachPoint < FXSOURCE_ATTACH_POINTS ? s->attachPoint : 0];
        Vec3f at;
        mtx_localToWorld(&a.offset, &at, (const FloatMatrix*)ch->joints + a.joint);
        s->x = at.x, s->y = at.y, s->z = at.z;
        s->flags |= 1;
        // The position has already been stored, so it stays current while a condition hides the
        // source.
        if (fxsource_conditionHides(ch, s->condition)) s->flags &= (u8)~1;
    } else {
        s->flags &= (u8)~1;
    }
    return 1;
}

// Cuts the ribbon loose instead of removing it. Without a behaviour it gets no new points, its own
// newest point becomes the head, and the timer fades it. Both pointers are cleared, so the source
// can start another ribbon while this one is still fading.
static void charribbon_end(EffectSourceTask* s) {
    ParticleSystem* r = s->ribbon;
    if (r == nullptr) return;
    r->behaviour = 0;
    r->t.flags = (u16)((r->t.flags & ~CHARRIBBON_HEAD_IS_SOURCE) | CHARRIBBON_FADING | PSYS_TIMED);
    r->t.timer = CHARRIBBON_FADE_TICKS;
    charribbon_extra(r)->source = nullptr;
    s->ribbon = nullptr;
}

static void charribbon_start(EffectSourceTask* s) {
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = {s->x, s->y, s->z};
    t.psClass = CHARRIBBON_CLASS;
    t.capacity = CHARRIBBON_CAPACITY;
    t.extraIndex = CHARRIBBON_EXTRA;
    t.flags = CHARRIBBON_START_FLAGS;
    t.timer = 300;
    ParticleSystem* r = psys_create(&t, CHARRIBBON_EXTRA_SIZE, CHARRIBBON_POINT_SIZE, CHARRIBBON_MOTION,
                                    CHARRIBBON_BEHAVIOUR, CHARRIBBON_DRAW, 0, 0, nullptr, s->task.ownerTag,
                                    s->task.list);
    if (r == nullptr) return;  // tried again next frame
    CharRibbonExtra* e = charribbon_extra(r);
    memset(e, 0, sizeof *e);
    e->source = s;
    // The path starts at the present position; left at zero, the first points would be strung out
    // from the world's origin.
    e->lastX = s->x, e->lastY = s->y, e->lastZ = s->z;
    s->ribbon = r;
}

void fxsource_update(TimedTask* task) {
    EffectSourceTask* s = (EffectSourceTask*)task;
    // The old position and activity must be read before fxsource_followCharacter overwrites them,
    // as the step test compares the two.
    const float ox = s->x, oy = s->y, oz = s->z;
    const bool wasActive = (s->flags & 1) != 0;
    if (s->sourceKind != 0 || fxsource_followCharacter(s) == 0) {
        // Ends the task through its countdown instead of freeing it in the middle of its own
        // update.
        task->timer = -1;
        task->flags |= TASK_FLAG_COUNTDOWN;
        return;
    }
    if ((s->flags & 1) && wasActive) {
        float dx = s->x - ox, dy = s->y - oy, dz = s->z - oz;
        // A step of maxStep or more counts as a jump and drops to charribbon_end, so no ribbon is
        // stretched across the gap. If the next step is short again, a new ribbon starts.
        if (sqrtf(dx * dx + dy * dy + dz * dz) < s->maxStep) {
            if (s->ribbon == nullptr) charribbon_start(s);
            return;
        }
    }
    charribbon_end(s);
}

// The ribbon is released before the task goes, because it still holds a pointer to this source.
// fxsource_delete does the same.
void fxsource_kill(TimedTask* task) {
    charribbon_end((EffectSourceTask*)task);
    task_kill(task);
}

void fxsource_delete(TimedTask* task) {
    charribbon_end((EffectSourceTask*)task);
    task_free(task);
}

void fxsource_onMessage(TimedTask* task, void* data, s32 number) {
    EffectSourceTask* s = (EffectSourceTask*)task;
    if (s->sourceKind != 0) return;
    if (number == FXSOURCE_STOP_MESSAGE) {
        const u8* d = (const u8*)data;
        Character* ch;
        memcpy(&ch, d, sizeof ch);
        // Either a matching pointer or a matching id is enough to end the source.
        if (ch == s->character || d[4] == s->characterId) object_kill((ObjectHeader*)task);
        return;
    }
    task_handleRefMessage(data, number, (void**)&s->character, &s->characterId, task);
}

// ---- The ribbon.

void charribbon_kill(ParticleSystem* r) {
    EffectSourceTask* s = charribbon_extra(r)->source;
    if (s != nullptr) s->ribbon = nullptr;
    psys_killDefault(r);
}

void charribbon_delete(ParticleSystem* r) {
    EffectSourceTask* s = charribbon_extra(r)->source;
    if (s != nullptr) s->ribbon = nullptr;
    psys_deleteDefault(r);
}

s32 charribbon_move(ParticleSystem* r, s32) {
    // Fewer than two points can't form a strip, so a fading ribbon ends here, while one with a
    // source waits for more.
    if (r->count < 2 && (r->t.flags & CHARRIBBON_FADING)) return 0;
    const float dt = game_frameTime;
    // headSlot is the next slot to be written, so the newest point is the one before it.
    s32 slot = psys_ringPrevious(r, r->headSlot);
    for (s32 i = 0; i < r->count; i++) {
        CharRibbonPoint* p = charribbon_point(r, slot);
        // Constant upward acceleration of 0.234, with 0.117 as its half. The height uses the speed
        // from before the step, so the two lines must stay in this order. With dt = 2 and no
        // speed, the point rises 0.468 and its speed becomes 0.468.
        p->y += dt * p->speed + 0.117f * dt * dt;
        p->speed += 0.234f * dt;
        slot = psys_ringPrevious(r, slot);
    }
    if (r->count > 0) {
        const CharRibbonPoint* o = charribbon_point(r, r->tail);
        r->lightPosition = {o->x, o->y, o->z};
    } else {
        r->lightPosition = {0.0f, 0.0f, 0.0f};
    }
    return 1;
}

// Lays points along the straight line from the last emission to the source, at a rate of one for
// four units of frame time.
s32 charribbon_emit(ParticleSystem* r, s32) {
    CharRibbonExtra* e = charribbon_extra(r);
    EffectSourceTask* s = e->source;
    if (s == nullptr || !(s->flags & 1)) return 0;
    r->t.origin = {s->x, s->y, s->z};
    e->accumulator += 0.25f * game_frameTime;
    // With a frame time of 2 the accumulator goes 0.5, 1.0, 1.5. Exactly 1 isn't enough, so the
    // third call drops one point and keeps 0.5.
    if (e->accumulator <= 1.0f) return 1;
    const float n = e->accumulator;
    float age = game_frameTime + e->ageCarry;
    const float ageStep = age / n;
    // Dividing by the whole accumulator, fraction included, leaves a remainder of the path for
    // later. At 1.5, one point is dropped and the last position moves two thirds of the way to the
    // source.
    const float sx = (s->x - e->lastX) / n, sy = (s->y - e->lastY) / n, sz = (s->z - e->lastZ) / n;
    float x = e->lastX, y = e->lastY, z = e->lastZ;
    while (e->accumulator > 1.0f) {
        CharRibbonPoint* p = charribbon_point(r, r->headSlot);
        // A point that belongs earlier in the frame is given the rise and speed it would have
        // gained since. An age of 2 gives 0.468 for both, the same as charribbon_move works out
        // from rest.
        p->x = x, p->y = y + 0.117f * age * age, p->z = z;
        p->speed = 0.234f * age;
        p->segment = 0.0f;
        p->alpha = 0;
        p->pad21[0] = p->pad21[1] = p->pad21[2] = 0;
        p->phase = 0.0f;
        psys_ringPush(r);
        x += sx, y += sy, z += sz;
        age -= ageStep;
        e->accumulator -= 1.0f;
    }
    e->lastX = x, e->lastY = y, e->lastZ = z;
    e->ageCarry = age;
    return 1;
}

// Works in two passes from the newest point to the oldest. The first measures segments and cuts
// the ribbon to its greatest length; the second needs the finished total to set phase and alpha.
s32 charribbon_limit(ParticleSystem* r, s32) {
    if (r->count < 2) return 1;
    CharRibbonExtra* e = charribbon_extra(r);
    const bool fromSource = (r->t.flags & CHARRIBBON_HEAD_IS_SOURCE) != 0;
    s32 slot = psys_ringPrevious(r, r->headSlot);
    float hx, hy, hz;
    s32 walked = 0;  // points of the ring passed
    // With a live source, the first segment runs from the source to the newest point. Otherwise
    // the newest point is itself the head, has no segment and counts as already walked.
    if (fromSource) {
        hx = r->t.origin.x, hy = r->t.origin.y, hz = r->t.origin.z;
    } else {
        const CharRibbonPoint* h = charribbon_point(r, slot);
        hx = h->x, hy = h->y, hz = h->z;
        charribbon_point(r, slot)->segment = 0.0f;
        slot = psys_ringPrevious(r, slot);
        walked = 1;
    }
    float total = 0.0f;
    for (; walked < r->count; walked++) {
        CharRibbonPoint* p = charribbon_point(r, slot);
        float dx = p->x - hx, dy = p->y - hy, dz = p->z - hz;
        float len = sqrtf(dx * dx + dy * dy + dz * dz);
        if (total + len > CHARRIBBON_MAX_LENGTH) {
            // Cut here: the point moves toward its newer neighbour by the
            // excess and every older point goes.
            float keep = CHARRIBBON_MAX_LENGTH - total;
            // With 10 units left and a segment of 40, k is 0.25 and the point lands a quarter of
            // the way from its newer neighbour.
            float k = len > 0.0f ? keep / len : 0.0f;
            p->x = hx + dx * k, p->y = hy + dy * k, p->z = hz + dz * k;
            p->segment = keep;
            total = CHARRIBBON_MAX_LENGTH;
            // The cut point becomes the oldest one. The count is one more than the points walked
            // because it includes this point.
            r->tail = (s8)slot;
            r->count = (s8)(walked + 1);
            break;
        }
        p->segment = len;
        total += len;
        hx = p->x, hy = p->y, hz = p->z;
        slot = psys_ringPrevious(r, slot);
    }
    // The texture phase scrolls and is laid along the length.
    e->phase = math_wrapToRange(e->phase - 41.0f * game_frameTime, 16383.0f, -16384.0f);
    // Alpha stays at 60 over the first 29.9 percent of the length and then falls evenly to 0 at
    // the end. For a total of 100, a point at 64.95 lies 35.05 beyond the limit and gets 30.
    const float T = total, Tp = 0.701f * total;
    float d = 0.0f;
    slot = psys_ringPrevious(r, r->headSlot);
    for (s32 i = 0; i < r->count; i++) {
        CharRibbonPoint* p = charribbon_point(r, slot);
        d += p->segment;
        p->phase = math_wrapToRange(e->phase + 46.88f * d, 16383.0f, -16384.0f);
        float beyond = d - 0.299f * T;
        if (beyond < 0.0f) beyond = 0.0f;
        if (beyond > Tp) beyond = Tp;
        // The total is zero when the points coincide; the test avoids dividing by it and gives
        // full alpha.
        p->alpha = (u8)(Tp > 0.0f ? 60.0f * (Tp - beyond) / Tp : 60.0f);
        slot = psys_ringPrevious(r, slot);
    }
    return 1;
}

DisplayListCommand* charribbon_draw(ParticleSystem* r, DisplayListCommand* gfx, s32 view) {
    if (r->count < 2) return gfx;
    // Each point takes one pair of vertices. The five spare pairs cover the head at the source and
    // the repeats made where the phase wraps.
    const s32 pairs = r->t.capacity + 5;
    u8* block = (u8*)fxutil_getFrameBlock(r->frameBlocks, view, pairs * CHARRIBBON_PAIR, nullptr);
    if (block == nullptr) return gfx;
    u8 sync = 0;
    const SpriteInfo* info = quad_spriteInfo(CHARRIBBON_SPRITE_ROW);
    if (info != nullptr) gfx = dl_setTexture(gfx, info, 0, 0, 0, 0, CHARRIBBON_SPRITE_ROW, 6, nullptr, &sync, 62);
    gfx = dl_setGeometryMode(gfx, CHARRIBBON_GEOMETRY_SET, CHARRIBBON_GEOMETRY_CLEAR);
    gfx = dl_setCombinePreset(gfx, CHARRIBBON_COMBINE, &sync);
    gfx = dl_setOtherMode(gfx, CHARRIBBON_OTHER_HIGH | (info != nullptr ? sprite_paletteMode : 0u),
                          renderPreset_mode(CHARRIBBON_RENDER), &sync);
    const float c = object_viewCosine[view], sn = object_viewSine[view];
    s32 fade = 255;
    // At 20 ticks this gives 60 * 4 = 240, at 10 ticks 120 and at 0 nothing. The fall is steady
    // only while the timer is below 22, where the remainder doesn't wrap.
    if (r->t.flags & CHARRIBBON_FADING) fade = ((3 * r->t.timer) % 64) * 4;
    s32 written = 0;
    // Writes one pair of vertices 11 units apart, level and turned by the view's angle. It returns
    // false when the block is full, which stops the loop before it can write past the end.
    auto put = [&](float x, float y, float z, float phase, s32 alpha) {
        if (written >= pairs) return false;
        EffectVertex* v = (EffectVertex*)(block + written * CHARRIBBON_PAIR);
        for (s32 k = 0; k < 2; k++) {
            float side = k == 0 ? 5.5f : -5.5f;
            v[k].x = (s16)math_truncToInt(x + side * c);
            v[k].y = (s16)math_truncToInt(y);
            v[k].z = (s16)math_truncToInt(z - side * sn);
            v[k].flag = 0;
            v[k].s = (s16)(u16)(u32)math_truncToInt(phase);
            v[k].t = (s16)(k == 0 ? 2048 : 0);
            v[k].r = v[k].g = v[k].b = 255;
            v[k].a = (u8)(alpha * fade / 256);
        }
        written++;
        return true;
    };
    auto segment = [&]() {
        // Joins the last two pairs written, so two pairs must be in the block before this is
        // called.
        gfx = dl_emitStripQuad(gfx, block + (written - 2) * CHARRIBBON_PAIR);
    };
    s32 slot = psys_ringPrevious(r, r->headSlot);
    s32 first = 0;
    float lastPhase;
    if (r->t.flags & CHARRIBBON_HEAD_IS_SOURCE) {
        lastPhase = charribbon_extra(r)->phase;
        // The head at the source has alpha 0, so the ribbon fades in from it towards the newest
        // point.
        put(r->t.origin.x, r->t.origin.y, r->t.origin.z, lastPhase, 0);
    } else {
        const CharRibbonPoint* h = charribbon_point(r, slot);
        lastPhase = h->phase;
        put(h->x, h->y, h->z, h->phase, h->alpha);
        slot = psys_ringPrevious(r, slot);
        first = 1;
    }
    for (s32 i = first; i < r->count; i++) {
        const CharRibbonPoint* p = charribbon_point(r, slot);
        // A phase that wrapped between two points repeats the older pair a
        // whole texture lower, so that no quad spans the texture.
        // (16-bit s: lowered by 32768 is the same word as raised by it).
        const bool wrapped = fabsf(p->phase - lastPhase) > 16384.0f;
        if (wrapped) {
            // Say the phase goes from 16000 to -16000. Lowered by 32768 it becomes -48768, which
            // is 16768 in 16 bits, so the quad spans 768. The pair is then written again at -16000
            // without a quad between the two, to start the next segment.
            if (!put(p->x, p->y, p->z, p->phase - 32768.0f, p->alpha)) break;
            segment();
        }
        if (!put(p->x, p->y, p->z, p->phase, p->alpha)) break;
        if (!wrapped) segment();
        lastPhase = p->phase;
        slot = psys_ringPrevious(r, slot);
    }
    return gfx;
}
