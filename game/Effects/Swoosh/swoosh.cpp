// The joint swoosh group: the swoosh strip, its waiting task, the joint
// puffer, the spark emitter's spawner and its two particle hooks.
#include "game/Effects/Swoosh/swoosh.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/Fountain/liquid_band.h"
#include "game/Effects/Light/light_creators.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/characters/character.h"
#include "game/core/math_convert.h"
#include "game/core/math_interp.h"
#include "game/core/math_random.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/objects/burst_family.h"
#include "game/objects/frame_blocks.h"
#include "game/particles/particle.h"
#include "game/player/player_camera.h"
#include "game/sound/sound_character.h"
#include "port_calltrace.h"

// Draws a ribbon behind a moving character joint, with sparks, puffs, a sound and a light started
// beside it. Joint travel is turned into points in a ring by the emit step, the age step widens
// and expires them, and the draw step strings them newest first into a camera-facing band. The
// settings and the character reference travel with the data of each swoosh, so when the joint
// cannot be read the swoosh runs out and a waiting task holds a copy from which it makes the next
// one. The character is checked by pointer and id together, because the effects outlive the call
// that made them. The puffer and the spark hooks run on their own and share no data with the
// ribbon.
enum : s32 {
    SWOOSH_TIMER = 1000,
    SWOOSH_WAIT_TIMER = 300,
    PUFFER_TIMER = 300,
    SWOOSH_SOUND = 426,
    SWOOSH_SOUND_VOLUME = 22000,
    SWOOSH_SOUND_NEAR = 1000,
    SWOOSH_SOUND_FAR = 4000,
    SWOOSH_SPRITE_ROW = 31,
    SWOOSH_COMBINE = 6,
    SWOOSH_NOT_DRAWN = 0xF,
    SPARK_LIFETIME = 100,
};

enum : u32 {
    SWOOSH_GEOMETRY_SET = 0x00000001,
    SWOOSH_GEOMETRY_CLEAR = 0x00160600,
    SWOOSH_OTHER_HIGH = 0x00082CA0,
    SWOOSH_OTHER_LOW = 0x005049D8,
};

// Puffs per unit of frame time. With a frame time of 1 the accumulator reads 0.722, then 1.444,
// which releases one puff and carries 0.444 on.
constexpr float PUFFER_RATE = 0.722f;

// The id is compared as well as the pointer, so a record that has since been given to a character
// with another id does not pass.
static bool swoosh_characterValid(const Character* ch, u8 id) { return ch != nullptr && ch->classId != 0 && ch->id == id; }

// Reads the character without a null check, so callers must check it first. On false, out is left
// unwritten.
bool swoosh_jointPosition(const SwooshParams* p, Vec3f* out) {
    const Character* ch = p->character;
    // All four low bits must be set to count as not drawn; a value of 7 still gives a position.
    if (ch->joints == nullptr || (ch->hiddenInViews & SWOOSH_NOT_DRAWN) == SWOOSH_NOT_DRAWN) return false;
    mtx_localToWorld(&p->offset, out, (const FloatMatrix*)ch->joints + p->joint);
    return true;
}

// ---- The swoosh.

ParticleSystem* swoosh_create(const SwooshParams* params, s32 ownerTag) {
    // Builds the data on the stack first and copies it into the system once that exists, so the
    // caller's params need not outlive the call. Returns null for a null character or when no
    // system could be made.
    if (params->character == nullptr) return nullptr;
    SwooshData d;
    memset(&d, 0, sizeof d);
    d.params = *params;
    // Both end ramps start on. swoosh_age drops the tail ramp when the first point expires.
    d.flags = SWOOSH_TAIL_RAMP | SWOOSH_HEAD_RAMP;
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    Vec3f at;
    // The joint-read flag is added below only if the joint gives a position now. Otherwise
    // swoosh_emit takes the first reading later.
    t.flags = SWOOSH_HEAD_IS_SOURCE;
    if (swoosh_jointPosition(params, &at)) {
        // The first travel is measured from here, not from the world origin.
        t.origin = at;
        d.last = at;
        t.flags |= SWOOSH_JOINT_READ;
    }
    t.psClass = SWOOSH_CLASS;
    t.capacity = SWOOSH_CAPACITY;
    t.timer = SWOOSH_TIMER;
    t.extraIndex = -1;
    ParticleSystem* s = psys_create(&t, SWOOSH_DATA_SIZE, SWOOSH_POINT_SIZE, SWOOSH_HANDLERS, SWOOSH_HANDLERS,
                                    SWOOSH_HANDLERS, 0, 0, nullptr, ownerTag, 0);
    if (s == nullptr) return nullptr;
    memcpy(s->extra, &d, sizeof d);
    return s;
}

// Stores a full copy of the settings, because the swoosh that asks for the task goes away before
// the copy is used. If no task can be made, the swoosh does not come back.
static void swoosh_createWaitTask(const SwooshParams* params, s32 ownerTag) {
    TimedTask* t = task_create(SWOOSH_WAIT_TIMER, -1, SWOOSH_WAIT_UPDATE, -1, 0, SWOOSH_WAIT_KIND,
                               sizeof(SwooshParams), ownerTag, 0);
    if (t == nullptr) return;
    ((SwooshWaitTask*)t)->params = *params;
}

// Accepts a null character: the task is still made, and its first update ends it.
static void swoosh_createPuffer(Character* ch, s32 ownerTag) {
    TimedTask* t = task_create(PUFFER_TIMER, -1, PUFFER_UPDATE, -1, 0, PUFFER_KIND,
                               sizeof(PufferTask) - sizeof(TimedTask), ownerTag, 0);
    if (t == nullptr) return;
    PufferTask* p = (PufferTask*)t;
    p->character = ch;
    p->characterId = ch != nullptr ? ch->id : 0;
    memset(p->pad45, 0, sizeof p->pad45);
    p->rate = PUFFER_RATE;
    p->accumulator = 0.0f;
    p->joint = 1;
    memset(p->pad57, 0, sizeof p->pad57);
    p->offset = {0.0f, 0.0f, 0.0f};
}

// Needs a non-null character, since it reads the id at once. The spawn kind ties this emitter to
// the spark spawner below.
static void swoosh_createEmitter(Character* ch, s32 ownerTag) {
    EmitterParams e;
    memset(&e, 0, sizeof e);
    e.followedId = ch->id;
    e.followed = ch;
    e.joint = 1;
    e.size = 14.7f;
    e.rate = 3.0f;
    e.lifetime = SPARK_LIFETIME;
    e.flags = EMITTER_AT_JOINT | EMITTER_NO_PREVIOUS;
    e.spawnKind = SWOOSH_SPARK_SPAWN;
    e.behaviour = -1;
    emitter_create(&e, 0, ownerTag, 0);
}

void psys_spawnSet6Group(Character* ch, s32 ownerTag) {
    SwooshParams p;
    memset(&p, 0, sizeof p);
    p.character = ch;
    p.characterId = ch != nullptr ? ch->id : 0;
    p.joint = 1;
    p.density = 0.018f;
    // With one tick per update a point waits 40 updates, then loses 7 life each time: after 24 it
    // has 2 left, after 25 it is at -5 and expires.
    p.startLife = 170;
    p.startDelay = 40;
    p.decay = 7;
    p.startWidth = 30.0f;
    p.growth = 0.981f;
    p.textureStep = 2;
    p.textureStepRange = 4;
    p.scrollPerTick = 1;
    // A ramp one point long touches just the tail point, and its factor is 0, so the oldest end
    // starts fully transparent.
    p.tailRampLength = 1;
    p.tailRampStep = 255;
    // The newest point gets factor 0, the next 31/256, and the eighth 217/256. From the ninth on,
    // the points keep their full alpha.
    p.headRampLength = 8;
    p.headRampStep = 31;
    swoosh_create(&p, ownerTag);
    // The guard is needed here because the emitter reads the character's id, while the swoosh and
    // the puffer cope with null themselves.
    if (ch != nullptr) swoosh_createEmitter(ch, ownerTag);
    swoosh_createPuffer(ch, ownerTag);
    if (ch != nullptr) {
        sound_playOnCharacter(SWOOSH_SOUND, ch, SWOOSH_SOUND_VOLUME, SWOOSH_SOUND_NEAR, SWOOSH_SOUND_FAR);
        light_attachToCharacter(ch, 1, nullptr, 2, 300, 80, 255, 255, 117, -1, 0, -1, ownerTag, 1);
    }
}

// Returns 0 once the character reference no longer holds and 1 in all other cases, including
// frames that add no point.
s32 swoosh_emit(ParticleSystem* s, s32) {
    SwooshData* d = swoosh_data(s);
    SwooshParams* p = &d->params;
    if (!swoosh_characterValid(p->character, p->characterId)) return 0;
    Vec3f at;
    // Until the joint has been read once there is no earlier position to measure from, so the
    // first good reading is stored and no point is made.
    if (!(s->t.flags & SWOOSH_JOINT_READ)) {
        if (swoosh_jointPosition(p, &at)) {
            d->last = at;
            s->t.origin = at;
            s->t.flags |= SWOOSH_JOINT_READ;
        }
        return 1;
    }
    if (!swoosh_jointPosition(p, &at)) {
        // The joint is lost: the swoosh fades out and a waiting task makes
        // a new one when the joint comes back.
        s->behaviour = 0;
        // With this flag cleared, swoosh_draw stops adding the joint's position as an extra head
        // and starts at the newest stored point.
        s->t.flags &= (u16)~SWOOSH_HEAD_IS_SOURCE;
        // The ended flag lets swoosh_age finish the system when fewer than two points are left.
        d->flags |= SWOOSH_ENDED | SWOOSH_HEAD_RAMP;
        swoosh_createWaitTask(p, s->head.ownerTag);
        return 1;
    }
    s->t.origin = at;
    float dx = at.x - d->last.x, dy = at.y - d->last.y, dz = at.z - d->last.z;
    float distance = 0.0f;
    // Movement below the threshold on all three axes counts as no travel at all.
    if (fabsf(dx) > 0.0001f || fabsf(dy) > 0.0001f || fabsf(dz) > 0.0001f) distance = sqrtf(dx * dx + dy * dy + dz * dz);
    d->accumulator += distance * p->density;
    if (d->accumulator <= 1.0f) return 1;
    // The count is kept as a fraction and fixed before the loop lowers the accumulator. With 3.5
    // the loop makes three points, at 1/3.5, 2/3.5 and 3/3.5 of the way, and leaves 0.5.
    const float n = d->accumulator;
    float age = d->ageCarry + game_frameTime;
    const float ageStep = age / n;
    Vec3f pos = d->last;
    // The first point made is the oldest, so it gets the width it would have grown to by now.
    // Later ones step back towards the start width, which keeps the ribbon's edge smooth within
    // one frame.
    float width = p->startWidth + age * p->growth;
    const float widthStep = (p->startWidth - width) / n;
    while (d->accumulator > 1.0f) {
        pos = {pos.x + dx / n, pos.y + dy / n, pos.z + dz / n};
        // The head slot is the free one: it is filled first and pushed afterwards, so the newest
        // point is always the slot before the head.
        SwooshPoint* pt = swoosh_point(s, s->headSlot);
        memset(pt, 0, sizeof *pt);
        pt->x = pos.x, pt->y = pos.y, pt->z = pos.z;
        pt->width = width;
        pt->life = p->startLife;
        pt->delay = p->startDelay;
        pt->alpha = 255;
        pt->textureByte = d->textureByte;
        // Wraps at 256 on purpose; swoosh_draw detects the wrap and splits the band there.
        d->textureByte = (u8)(d->textureByte + p->textureStep + math_randomRange(0, p->textureStepRange));
        psys_ringPush(s);
        width += widthStep;
        age -= ageStep;
        d->accumulator -= 1.0f;
    }
    d->last = pos;
    // The age not used up by the points is carried into the next batch.
    d->ageCarry = age;
    return 1;
}

// Walks from the newest point to the oldest and cuts the ring at the first expired one. Returns 0
// only for an ended swoosh with fewer than two points, which could not be drawn anyway; a live one
// may be empty and go on.
s32 swoosh_age(ParticleSystem* s, s32) {
    SwooshData* d = swoosh_data(s);
    const SwooshParams& p = d->params;
    if (s->count < 2 && (d->flags & SWOOSH_ENDED)) return 0;
    const s32 ticks = (s32)game_frameTicks;
    d->scroll = (u8)(d->scroll + p.scrollPerTick * ticks);
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count; i++) {
        SwooshPoint* pt = swoosh_point(s, slot);
        if (pt->delay > 0)
            pt->delay = (s16)(pt->delay - ticks);
        else
            pt->life = (s16)(pt->life - p.decay * ticks);
        // The head ramp in swoosh_draw multiplies the stored alpha, so without this reset the fade
        // would compound from frame to frame.
        pt->alpha = 255;
        pt->width += p.growth * game_frameTime;
        // Life 0 still counts as alive. Cutting everything older is sound because points start
        // with equal life and delay and the older ones have aged longer.
        if (pt->life < 0) {
            // This point and every older one go.
            s->count = (s8)i;
            // The expired slot's newer neighbour becomes the tail. If the seventh point from the
            // head expires, i is 6 and six points stay.
            s->tail = (s8)math_ringNext(slot, s->t.capacity);
            d->flags &= (u8)~SWOOSH_TAIL_RAMP;
            // Zero life makes the new oldest point draw with alpha 0, which takes over from the
            // tail ramp just switched off.
            if (s->count > 0) swoosh_point(s, s->tail)->life = 0;
            break;
        }
        slot = psys_ringPrevious(s, slot);
    }
    if (s->count > 0) {
        const SwooshPoint* o = swoosh_point(s, s->tail);
        // While the swoosh follows its joint, swoosh_emit overwrites this with the joint's
        // position, the value swoosh_draw needs for its head.
        s->t.origin = {o->x, o->y, o->z};
    } else {
        s->t.origin = {0.0f, 0.0f, 0.0f};
    }
    return 1;
}

// Returns the list unchanged when there are fewer than two points or no frame memory.
DisplayListCommand* swoosh_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    if (s->count < 2) return gfx;
    // A full ring needs one pair per point and one for the moving head, which leaves room for four
    // extra pairs where the texture wraps.
    const s32 maxPairs = s->t.capacity + 5;
    u8* block = (u8*)fxutil_getFrameBlock(s->frameBlocks, view, maxPairs * LIQUID_BAND_PAIR, nullptr);
    if (block == nullptr) return gfx;
    SwooshData* d = swoosh_data(s);
    const SwooshParams& p = d->params;
    // Ramps at the two ends.
    if (d->flags & SWOOSH_TAIL_RAMP) {
        s32 slot = s->tail;
        for (s32 i = 0; i < p.tailRampLength && i < s->count; i++) {
            // Replaces the stored alpha instead of scaling it, so this ramp must come before the
            // head ramp, which multiplies what it finds.
            swoosh_point(s, slot)->alpha = (u8)(i * p.tailRampStep);
            slot = math_ringNext(slot, s->t.capacity);
        }
    }
    if (d->flags & SWOOSH_HEAD_RAMP) {
        s32 slot = psys_ringPrevious(s, s->headSlot);
        for (s32 i = 0; i < p.headRampLength && i < s->count; i++) {
            SwooshPoint* pt = swoosh_point(s, slot);
            // Counted from the newest point: with a step of 31 and alpha 255 the results run 0,
            // 30, 61 and so on.
            pt->alpha = (u8)(pt->alpha * (i * p.headRampStep) / 256);
            slot = psys_ringPrevious(s, slot);
        }
    }
    u8 sync = 0;
    const SpriteInfo* info = quad_spriteInfo(SWOOSH_SPRITE_ROW);
    if (info != nullptr) gfx = dl_setTexture(gfx, info, 0, 0, 0, 0, SWOOSH_SPRITE_ROW, 6, nullptr, &sync, 3);
    gfx = dl_setGeometryMode(gfx, SWOOSH_GEOMETRY_SET, SWOOSH_GEOMETRY_CLEAR);
    gfx = dl_setEnvColour(gfx, 255, 255, 255, 255, &sync);
    gfx = dl_setPrimColour(gfx, 0, 0, 0, 0, 0, 0, &sync);
    gfx = dl_setCombinePreset(gfx, SWOOSH_COMBINE, &sync);
    gfx = dl_setOtherMode(gfx, (info != nullptr ? sprite_paletteMode : 0u) | SWOOSH_OTHER_HIGH, SWOOSH_OTHER_LOW,
                          &sync);
    const float* camera = player_getPosition(view);
    // The points: the system's own position while it is the head, then the
    // points newest first; the head takes the newest point's values.
    const bool headIsSource = (s->t.flags & SWOOSH_HEAD_IS_SOURCE) != 0;
    const s32 count = s->count + (headIsSource ? 1 : 0);
    s32 slots[SWOOSH_CAPACITY];
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count && i < SWOOSH_CAPACITY; i++) {
        slots[i] = slot;
        slot = psys_ringPrevious(s, slot);
    }
    // With the joint as head, indices 0 and 1 both give the newest point and index 2 the one
    // before it. Without it, indices map straight to the slots.
    auto pointOf = [&](s32 i) -> const SwooshPoint* {
        s32 k = headIsSource ? (i == 0 ? 0 : i - 1) : i;
        return swoosh_point(s, slots[k]);
    };
    auto at = [&](s32 i) -> Vec3f {
        if (headIsSource && i == 0) return s->t.origin;
        const SwooshPoint* pt = pointOf(i);
        return {pt->x, pt->y, pt->z};
    };
    LiquidBand band = {block, 0, maxPairs, gfx};
    // No earlier texture byte exists yet, so the first point can never be taken for a wrap.
    s32 lastByte = -1;
    Vec3f newer = at(0);
    for (s32 i = 0; i < count; i++) {
        const SwooshPoint* pt = pointOf(i);
        const Vec3f here = at(i);
        // The first point has no newer neighbour and takes its direction from the next one; at(1)
        // exists because at least two points are drawn.
        const Vec3f side = i == 0 ? liquid_bandSide(here, at(1), here, camera, pt->width)
                                  : liquid_bandSide(newer, here, here, camera, pt->width);
        const s32 textureByte = (pt->textureByte + d->scroll) & 0xFF;
        const s32 sWord = textureByte * 64;
        // Life doubles as a fade factor: alpha 255 with life 170 gives 169, and life at or below
        // zero gives 0.
        const s32 alpha = pt->alpha * (pt->life > 0 ? pt->life : 0) / 256;
        // Only the top is held: math_clampByte would also raise a negative value.
        const s32 a = alpha > 255 ? 255 : alpha;
        // From newest to oldest the byte normally falls, so a rise means it wrapped. If the newer
        // byte is 3 and this one 254, the pair goes in at -128 to meet 192 smoothly, then again at
        // 16256 to start the next segment.
        if (lastByte >= 0 && textureByte > lastByte) {
            // The texture byte wrapped between the two points.
            if (!band.put(here, side, sWord - 16384, 1984, 0, a)) break;
            // Joins the two latest pairs. The second copy put in below gets no segment to the
            // first, as both lie at the same place.
            band.segment(band.pairs - 2);
            if (!band.put(here, side, sWord, 1984, 0, a)) break;
        } else {
            if (!band.put(here, side, sWord, 1984, 0, a)) break;
            if (i > 0) band.segment(band.pairs - 2);
        }
        lastByte = textureByte;
        newer = here;
    }
    return band.gfx;
}

// When the character goes, the swoosh stops growing and lets its remaining points run out, without
// making a waiting task.
void swoosh_onMessage(ParticleSystem* s, void* data, s32 code) {
    SwooshData* d = swoosh_data(s);
    SwooshParams* p = &d->params;
    if (code == OBJECT_MSG_RECORD_GONE) {
        const ObjectAboutData* about = (const ObjectAboutData*)data;
        // Either match is enough, the record's address or the low byte of the tag.
        if (about->record == p->character || (u8)about->tag == p->characterId) {
            s->behaviour = 0;
            s->t.flags &= (u16)~SWOOSH_HEAD_IS_SOURCE;
            d->flags |= SWOOSH_ENDED;
        }
    } else if (code == OBJECT_MSG_SWAP_REFERENCES) {
        // Pointer and id are handed over together, since swoosh_characterValid fails if just one
        // of them changes.
        object_swapReference((void**)&p->character, &p->characterId, (const ObjectSwapData*)data);
    }
}

// ---- The waiting task and the puffer.

static void swoosh_endTask(TimedTask* task) {
    task->timer = -1;
    task->flags |= TASK_FLAG_COUNTDOWN;
}

// Keeps waiting while the character is valid but its joint cannot be read, and ends if the
// character is no longer valid.
void swoosh_waitUpdate(TimedTask* task) {
    SwooshWaitTask* w = (SwooshWaitTask*)task;
    if (!swoosh_characterValid(w->params.character, w->params.characterId)) return swoosh_endTask(task);
    Vec3f at;
    if (!swoosh_jointPosition(&w->params, &at)) return;
    swoosh_create(&w->params, task->ownerTag);
    // The task ends whether or not the new swoosh could be made; there is no second try.
    swoosh_endTask(task);
}

void swoosh_waitMessage(TimedTask* task, void* data, s32 number) {
    if (number != OBJECT_MSG_RECORD_GONE) return;
    SwooshWaitTask* w = (SwooshWaitTask*)task;
    const ObjectAboutData* about = (const ObjectAboutData*)data;
    if (about->record == w->params.character || (u8)about->tag == w->params.characterId)
        object_kill((ObjectHeader*)task);
}

void puffer_update(TimedTask* task) {
    PufferTask* p = (PufferTask*)task;
    Character* ch = p->character;
    // Masking out bit 8 makes class 8 end the puffer just like class 0, which is stricter than
    // swoosh_characterValid.
    if (ch == nullptr || (ch->classId & ~8u) == 0 || ch->id != p->characterId) return swoosh_endTask(task);
    // Leaves before the accumulator grows, so hidden time does not save up puffs for a sudden
    // burst later.
    if (ch->joints == nullptr || (ch->hiddenInViews & SWOOSH_NOT_DRAWN) == SWOOSH_NOT_DRAWN) return;
    p->accumulator += p->rate * game_frameTime;
    if (p->accumulator <= 1.0f) return;
    // The whole part goes out as one burst and the fraction stays. After a long frame 2.3 gives
    // two puffs and leaves 0.3.
    const s32 n = (s32)p->accumulator;
    p->accumulator -= (float)n;
    Vec3f at;
    mtx_localToWorld(&p->offset, &at, (const FloatMatrix*)ch->joints + p->joint);
    BurstTemplateParams b;
    memset(&b, 0, sizeof b);
    b.countMin = (s16)n, b.countRange = 0;
    b.sprite = 40;
    b.renderPreset = 0x0C01;
    b.geometrySet = 0x00200005;
    b.geometryClear = 0;
    b.lifeMin = 23, b.lifeRange = 13;
    b.colour1[3] = 255;
    b.alphaMin = 255, b.alphaRange = 0;
    b.brightness = 255;
    b.fadeStart = 1, b.fadeRate = 0, b.growStart = 1;
    b.growFactor = 1.0f;
    b.sizeMin = 300.0f, b.sizeRange = 400.0f;
    b.position = at;
    // The heading's high byte less 89, kept in 16 bits, so a negative result wraps: a high byte of
    // 64 gives 65511, which stands for -25.
    b.yawMin = (u16)(((ch->headingTarget >> 8) & 0xFF) - 89), b.yawRange = 50;
    b.pitchMin = (u16)-44, b.pitchRange = 50;
    b.speedMin = 0.0f, b.speedRange = 15.0f;
    b.gravityMin = -0.5f, b.gravityRange = -0.5f;
    b.flags = 7;
    // Two separate random draws give four flag combinations, chosen once for the whole burst.
    if (port_traced_random_next() & 1) b.flags |= 0x40;
    if (port_traced_random_next() & 1) b.flags |= 0x80;
    b.behaviourHook = -1, b.deathHook = -1;
    b.colourModes = 1 << 8;
    b.typeByte = 0;
    burst_particlesFromTemplate(&b, 255, task->ownerTag, task->list);
}

void puffer_onMessage(TimedTask* task, void* data, s32 number) {
    PufferTask* p = (PufferTask*)task;
    task_handleRefMessage(data, number, (void**)&p->character, &p->characterId, task);
}

// ---- The spark emitter's spawner and the sparks' hooks.

struct SwooshSparkBytes {
    // Signed bytes, because the shrink step is negative; the values must therefore stay within
    // -128 to 127.
    s8 thresholds[6];   // fade start, frame step, alpha start, alpha step, shrink start, shrink step
    u8 pad[6];
};
static_assert(sizeof(SwooshSparkBytes) == 12);

void swoosh_sparkSpawn(ObjectHeader*, float x, float y, float z, float dx, float dy, float dz) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.sprite = 39;
    t.life = (s16)math_randomRange(15, 4);
    t.sizeX = t.sizeY = 500.0f + 50.0f * math_randomUnit();
    // Dividing the step by the frame time makes the speed independent of frame length. The
    // negative factor sends the spark back along the step at 8.7 percent of that speed.
    const float k = -0.087f * game_frameTimeInverse;
    t.velocity = {dx * k, dy * k, dz * k};
    t.position = {x, y, z};
    if (port_traced_random_next() & 1) t.flags |= 0x40;
    if (port_traced_random_next() & 1) t.flags |= 0x80;
    t.alpha = 255;
    t.brightness = 255;
    // Starts on hook 0, which hands the spark over to hook 1 itself.
    t.behaviourHook = 0;
    t.deathHook = -1, t.preDrawHook = -1;
    Particle* p = particle_spawn(&t, 1, sizeof(SwooshSparkBytes), OBJECT_NO_OWNER, 0);
    if (p == nullptr) return;
    static const SwooshSparkBytes bytes = {{16, 15, 13, 19, 17, -24}, {0, 0, 0, 0, 0, 0}};
    memcpy(p->data, &bytes, sizeof bytes);
}

// Fading and shrinking shared by both hooks. With the bytes set at spawn, life 12 gives alpha 228
// and life 1 gives 19, and from life 16 down each tick takes 24 off both sizes.
static void swoosh_sparkCommon(Particle* p, const SwooshSparkBytes* b) {
    const s32 life = p->t.life;
    if (life < b->thresholds[2]) p->t.alpha = (u8)(life * b->thresholds[3]);
    if (life < b->thresholds[4]) {
        const float change = (float)(b->thresholds[5] * (s32)game_frameTicks);
        p->t.sizeX += change;
        p->t.sizeY += change;
    }
}

// The frame byte: the whole part of the 16.16 frame position.
static void swoosh_setFrame(Particle* p, s32 frame) { p->t.animPos = (s32)((u32)(frame & 0xFF) << 16); }

s32 swoosh_sparkHook0(Particle* p, const Vec3f*, s32) {
    const SwooshSparkBytes* b = (const SwooshSparkBytes*)p->data;
    swoosh_sparkCommon(p, b);
    // Happens once per spark, at the first update with life below 16, since the hook number set
    // here moves later updates to hook 1.
    if (p->t.life < b->thresholds[0]) {
        p->t.behaviourHook = 1;
        swoosh_setFrame(p, p->t.life * b->thresholds[1]);
        p->t.primMode = 2, p->t.envMode = 2;
        p->t.renderPreset = 0x5203;
    }
    return 1;
}

s32 swoosh_sparkHook1(Particle* p, const Vec3f*, s32) {
    const SwooshSparkBytes* b = (const SwooshSparkBytes*)p->data;
    swoosh_sparkCommon(p, b);
    // The factor must match the frame step byte that hook 0 used, 15, so the frames run on without
    // a jump: 225 at life 15, then 210 at life 14.
    swoosh_setFrame(p, p->t.life * 15);
    return 1;
}
