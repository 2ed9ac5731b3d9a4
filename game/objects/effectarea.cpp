// Area spawners, lightning and burn marks.
//
// A spawner task adds rate x factor x frame time to its accumulator and
// scatters one flickering sprite per whole unit over its area, at the ground
// when it asks for ground; while its area is ready (state 1) it pauses and
// keeps its accumulator. A lightning task waits for message 53 naming its id
// byte and strikes only while its area is ready; the strike uses the area up
// (state 0) until something makes it ready again.
#include "game/objects/effectarea.h"

#include <cstring>

#include "game/core/math_random.h"
#include "port_calltrace.h"

#include "game/Effects/Ambient/ambient.h"
#include "game/Effects/Light/light_creators.h"
#include "game/core/geometry.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/placement_geometry.h"
#include "game/flow/lifecycle.h"
#include "game/objects/quad.h"
#include "game/objects/splat_events.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"

namespace {

// Scatters flickering sprites over placed areas, strikes lightning in them and lays burn marks on
// the ground. A spawner copies its effect row into task data, and areafx_spawnerUpdate turns
// elapsed time into spawnFlicker calls. Lightning runs from lightning_onMessage to
// lightning_strike, which keeps the bolt's state in the flash sprite's extra bytes, where
// lightning_buildBolt reads it for a view. The area's state links the two: the spawner tests it,
// while the message handler tests and clears it. burnmark_spawn stands apart and hands one filled
// template to the quad code.
enum : s32 {
    FLICKER_BUILDER = 10,
    FLICKER_END_HANDLER = 16,
    FLASH_SPRITE = 107,
    FLASH_VARIANT = 10,
    FLASH_RENDER_PRESET = 3,
    FLASH_COMBINE_PRESET = 76,
    FLASH_LIFE = 240,
    BOLT_T_ACROSS = 1984,        // the image's t across the bolt
    LIGHT_PRESET = 14,
    LIGHT_TIMER = 300,
    LIGHT_FLAGS = 2, LIGHT_BEHAVIOUR = 2, LIGHT_CLASS = 6,
    THUNDER_SOUND = 426,
    THUNDER_VOLUME = 0x4000,
    THUNDER_FAR = 1000, THUNDER_NEAR = 750,
    THUNDER_FLAGS = 8,
    THUNDER_PITCH_MASK = 0x300,
    BURN_SPRITE = 56,
    BURN_FADE_TAIL = 20,         // ticks added to the life, faded out at the end
    BURN_COMBINE_PRESET = 68,
    BURN_RENDER_PRESET = 3, BURN_RENDER_PRESET_DIM = 2,
    BURN_ENV_MODE = 6,
    BURN_FADE_RATE = 12,
    BURN_LIGHT_SETS = 3,
    BURN_LIGHT_WORD = 255,
    AREAFX_SPAWNER_LIFE = 300,   // not counted down: the spawner lasts the level
};
// Marks the spawner's ground record as holding no ground height yet.
constexpr float AREAFX_NO_GROUND = -10000.0f;
constexpr u32 FLASH_FLAGS = 0x1ec0009;
constexpr u32 BURN_FLAGS = 0x2b301;
constexpr u32 BURN_FRAMES_OVER_LIFE = 0x140000;  // twenty frames, 16.16

struct AreaPoint {
    float x, z, bottom, top;
};

// The placement's random point by shape; the spawner's turned box reaches
// h below its centre too, where a placement box stands on it.
AreaPoint areaPoint(const EffectArea* a) {
    AreaPoint p;
    // The top is passed before the bottom, the reverse of their order in AreaPoint.
    placement_randomPointXZ(a, &p.x, &p.z, &p.top, &p.bottom);
    if (placement_shapeOf(a) == AREA_TURNED_BOX) p.bottom = (float)(a->y - a->sizeB);
    return p;
}

void spawnFlicker(AreaFxSpawner* s, const TimedTask* task) {
    AreaPoint p = areaPoint(s->area);
    // Searches from the area's top at the chosen point. If no ground is found, p.bottom keeps the
    // area's own bottom and the sprite still appears there.
    if (s->onGround) {
        const Vec3f from = {p.x, p.top, p.z};
        if (collision_findGround(&from, 0, &s->ground, p.bottom)) p.bottom = s->ground.height;
    }
    // Each row pair is a minimum and a width, not a maximum: 10 and 5 give 10 to 15. Separate
    // statements fix the order of the random draws; swapping them would hand the same sequence to
    // different values.
    const float size = s->sizeMin + math_randomUnit() * s->sizeRange;
    const float shape = s->shapeMin + math_randomUnit() * s->shapeRange;
    const s32 life = math_randomRange(s->lifeMin, s->lifeRange);
    const float rise = s->riseMin + math_randomUnit() * s->riseRange;
    const float shrink = s->shrinkMin + math_randomUnit() * s->shrinkRange;
    const float grow = s->growMin + math_randomUnit() * s->growRange;
    const s32 alpha = math_randomRange(s->alphaMin, s->alphaRange);

    FlickerSpriteParams f;
    // The common values go in first, so the assignments below can replace them.
    fxutil_flickerCommon(&f);
    f.position = {p.x, p.bottom, p.z};
    fxutil_flickerSizes(&f, size, shape);
    f.life = (s16)life;
    f.alpha = (u8)alpha;
    f.endHandler = FLICKER_END_HANDLER;
    f.rise = rise;
    f.maxHeight = s->maxHeight;
    f.shrink = shrink;
    f.growRate = grow;
    burst_fxSpritesRandom(&f, FLICKER_BUILDER, 0, 0, task->ownerTag, task->list);
}

void stopAreaSound(TimedTask* task) {
    AreaFxSpawner* s = (AreaFxSpawner*)task->data;
    // A sound of 0 means the spawner has none to stop.
    if (s->sound != 0) sound_stop(s->sound);
}

}  // namespace

// ---- Area spawner ----

TimedTask* areafx_startSpawner(EffectArea* area, float floorArea, float top, const AreaEffectRow* row,
                               const void* viewRecord, u16 sound, s32 ownerTag, s32 list) {
    TimedTask* task = task_createSimple(AREAFX_SPAWNER_LIFE, -1, AREAFX_SPAWNER_UPDATE, 0, AREAFX_SPAWNER_TASK_KIND,
                                        sizeof(AreaFxSpawner), ownerTag, list);
    if (task == nullptr) return nullptr;
    AreaFxSpawner* s = (AreaFxSpawner*)task->data;
    memset(s, 0, sizeof *s);
    // The area and viewRecord are kept as pointers and must outlive the task, while the row's
    // values are copied and the row is not needed afterwards.
    s->area = area;
    // The rate is the floor area itself, so a larger area gets proportionally more sprites from
    // the same row.
    s->rate = floorArea;
    s->rateFactor = row->rateFactor;
    s->maxHeight = top;
    s->sizeMin = row->sizeMin, s->sizeRange = row->sizeRange;
    s->shapeMin = row->shapeMin, s->shapeRange = row->shapeRange;
    s->lifeMin = row->lifeMin, s->lifeRange = row->lifeRange;
    s->riseMin = row->riseMin, s->riseRange = row->riseRange;
    s->shrinkMin = row->shrinkMin, s->shrinkRange = row->shrinkRange;
    s->growMin = row->growMin, s->growRange = row->growRange;
    s->onGround = row->onGround;
    s->alphaMin = row->alphaMin;
    s->alphaRange = row->alphaRange;
    s->sound = sound;
    s->ground.height = AREAFX_NO_GROUND;
    s->viewRecord = viewRecord;
    return task;
}

void areafx_spawnerUpdate(TimedTask* task) {
    AreaFxSpawner* s = (AreaFxSpawner*)task->data;
    if (s->area == nullptr) {
        // Returns before the area is dereferenced, with the timer set to -1.
        task->timer = -1;
        return;
    }
    // Both pauses come before the accumulator grows, so no backlog builds up to burst out when
    // spawning resumes.
    if (s->area->state == AREA_READY) return;
    if (s->viewRecord != nullptr && view_isMaskedOut(s->viewRecord)) return;
    s->accumulator += s->rateFactor * s->rate * game_frameTime;
    // An accumulator of exactly 1.0 waits. With a floor area of 4, a factor of 0.5 and a frame
    // time of 1, the first update adds 2.0, spawns one sprite and keeps 1.0; the next reaches 3.0
    // and spawns two.
    while (s->accumulator > 1.0f) {
        spawnFlicker(s, task);
        s->accumulator -= 1.0f;
    }
}

void areafx_spawnerKill(TimedTask* task) {
    stopAreaSound(task);
    task_kill(task);
}

void areafx_spawnerDelete(TimedTask* task) {
    // Must come before task_free, because the sound number is read from the task's data.
    stopAreaSound(task);
    task_free(task);
}

// ---- Lightning ----

void lightning_onMessage(TimedTask* task, void* data, s32 message) {
    if (message != LIGHTNING_MESSAGE) return;
    const LightningMessage* m = (const LightningMessage*)data;
    LightningTask* d = (LightningTask*)task->data;
    // Also guards the cast below, where a negative count would become an enormous search length.
    if (m->count < 1) return;
    if (memchr(m->ids, d->id, (size_t)m->count) == nullptr) return;
    // A message that finds the area not ready is dropped, not held for later, and d->value stays
    // as it was.
    if (d->area == nullptr || d->area->state != AREA_READY) return;
    lightning_strike(d->area, d->viewSource, d->flags & LIGHTNING_MAKE_LIGHT, d->flags & LIGHTNING_EVENT,
                     task->ownerTag, task->list);
    // Cleared after the strike, so a second task on the same area that receives the same message
    // does not strike too.
    d->area->state = 0;
    d->value = m->value;
}

// Builds the bolt's state locally and copies it over once the sprite exists. A makeLight of zero
// leaves out the thunder as well as the light, because the function returns before the sound is
// queued.
void lightning_strike(EffectArea* area, void* viewSource, s32 makeLight, s32 eventFlag, s32 ownerTag, s32 list) {
    LightningFlash e;
    // Leaves the scroll offset at 0 and the light pointer null, which holds if no light is made.
    memset(&e, 0, sizeof e);
    e.area = area;
    // The rate falls between -380 and -300 and the length between 2700 and 4000, so strikes differ
    // in scroll speed and stretch. The phase step below is 4 to 7.
    e.sRate = -380.0f + 80.0f * math_randomUnit();
    e.sLength = 2700.0f + 1300.0f * math_randomUnit();
    e.phase = (u8)port_traced_random_next();
    e.phaseStep = (u8)(4 + math_randomBelow(4));
    e.bottomAlpha = 255;
    e.eventFlag = eventFlag ? 2 : 0;

    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = FLASH_SPRITE;
    t.variant = FLASH_VARIANT;
    t.renderPreset = FLASH_RENDER_PRESET;
    t.combinePreset = FLASH_COMBINE_PRESET;
    t.life = FLASH_LIFE;
    t.colour[0] = t.colour[1] = t.colour[2] = t.colour[3] = 255;
    t.halfWidth = area->sizeA;
    t.halfHeight = area->sizeB;
    t.position = {(float)area->x, (float)area->y, (float)area->z};
    t.scale = {1.0f, 1.0f, 1.0f};
    t.flags = FLASH_FLAGS;
    t.alpha = 255;
    t.brightness = 255;
    t.viewSource = viewSource;
    t.viewMask[0] = 255;
    // The extra size requested here must cover the LightningFlash copied in below.
    FxSprite* flash = fxsprite_create(&t, nullptr, 0, LIGHTNING_SECOND, 0, LIGHTNING_BUILDER, 0, 0, 0,
                                      sizeof(LightningFlash), ownerTag, list);
    if (flash != nullptr) memcpy(flash->extra, &e, sizeof e);
    if (!makeLight) return;
    // The light's pointer is stored in the flash, so without a flash no light is made; the thunder
    // still plays.
    if (flash != nullptr) {
        u8 params[6] = {LIGHT_FLAGS, LIGHT_BEHAVIOUR, 0, 0, LIGHT_CLASS, 0};
        const s16 timer = LIGHT_TIMER;
        // The 16-bit timer fills bytes 2 and 3 of the byte array; memcpy avoids an unaligned
        // write.
        memcpy(params + 2, &timer, sizeof timer);
        // The bolt rises from the area's y by sizeB, so half of sizeB puts the light midway up:
        // for a sizeB of 400, at 200.
        const s32 at[3] = {area->x, area->y + (area->sizeB >> 1), area->z};
        LightEffect* light = light_createPresetAt(params, at, 255, 121, 0, 255, 0, 0, LIGHT_PRESET, ownerTag, list);
        ((LightningFlash*)flash->extra)->light = light;
    }
    sound_queue(THUNDER_SOUND, area->x, area->y, area->z, THUNDER_VOLUME, THUNDER_FAR, THUNDER_NEAR,
                sound_stopWhenSilent, (u32)(uintptr_t)area, 0, THUNDER_FLAGS,
                (s32)(port_traced_random_next() & THUNDER_PITCH_MASK));
}

// The bolt stands on the area's centre, halfWidth to each side across the
// view and halfHeight up; the image's s runs up the bolt from the scrolled
// offset and its t across it, the top corners fully faded.
void* lightning_buildBolt(FxSprite* sprite, s32 view) {
    EffectVertex* v = fxsprite_viewBlock(sprite, view);
    if (v == nullptr) return nullptr;
    const LightningFlash* e = (const LightningFlash*)sprite->extra;
    const FxSpriteTemplate& t = sprite->t;
    const float c = object_viewCosine[view], s = object_viewSine[view];
    // The sideways vector has no height part, so the bolt stays upright and turns about the
    // vertical axis alone. A cosine of 1 and sine of 0 puts its full width along x.
    const float ax = t.halfWidth * c, az = -t.halfWidth * s;
    const Vec3f& p = t.position;
    const s16 s0 = (s16)math_truncToInt(e->sOffset);
    // Both ends move with the same offset, so the image slides along the bolt without stretching.
    // An offset of -5000 and a length of 3000 give -5000 and -2000.
    const s16 s1 = (s16)math_truncToInt(e->sOffset + e->sLength);
    struct Corner {
        float side, up;
        s16 s, t;
        u8 alpha;
    } corners[4] = {
        {1.0f, 0.0f, s0, BOLT_T_ACROSS, e->bottomAlpha},
        {-1.0f, 0.0f, s0, 0, e->bottomAlpha},
        {-1.0f, 1.0f, s1, 0, 0},
        {1.0f, 1.0f, s1, BOLT_T_ACROSS, 0},
    };
    // The corners go round the outline, two at the bottom and then two at the top, and their order
    // must match the vertex order of whatever draws the block.
    for (s32 i = 0; i < 4; i++) {
        const Corner& k = corners[i];
        fxsprite_corner(&v[i], p.x + k.side * ax, p.y + k.up * t.halfHeight, p.z + k.side * az);
        v[i].s = k.s;
        v[i].t = k.t;
        v[i].a = k.alpha;
    }
    return v;
}

// ---- Burn marks ----

Quad* burnmark_spawn(s32 alpha, const s16* triangle, const Vec3f* position, s32 life, float size, s32 lit, s32 dim,
                     s32 ownerTag, s32 list) {
    // Rejecting lives below 1 also keeps the divisor for frameSpeed at 21 or more.
    if (life < 1) return nullptr;
    const s32 angle = (s32)(port_traced_random_next() & 0xFF);
    const s32 flipA = (s32)(port_traced_random_next() & 1);
    const s32 flipB = (s32)(port_traced_random_next() & 1);
    QuadTemplate t;
    memset(&t, 0, sizeof t);
    t.flags = lit ? (BURN_FLAGS | QUAD_LIGHTING) : BURN_FLAGS;
    t.life = (s16)(life + BURN_FADE_TAIL);
    t.spriteId = BURN_SPRITE;
    // Spreads twenty frames over the whole life, fade included. A life of 80 lasts 100 ticks and
    // gives 13107, about 0.2 frames per tick; rounding down keeps the total just short of twenty.
    t.frameSpeed = (s32)(BURN_FRAMES_OVER_LIFE / (u32)(life + BURN_FADE_TAIL));
    t.alpha = (u8)alpha;
    t.brightness = 255;
    t.red = 255, t.green = 131, t.blue = 30, t.colourAlpha = 255;
    t.envMode = BURN_ENV_MODE;
    // Packs the combine preset into the high half and the render preset into the low half:
    // 0x440003, or 0x440002 when dim.
    t.presets = (u32)BURN_COMBINE_PRESET << 16 | (u32)(dim ? BURN_RENDER_PRESET_DIM : BURN_RENDER_PRESET);
    t.viewMask = 255;
    t.fadeStart = BURN_FADE_TAIL;
    t.fadeRate = BURN_FADE_RATE;
    // The random angle and the two flips, packed as 0 to 3, keep neighbouring marks from looking
    // alike. Unlit marks pass zero for both light arguments, matching the lighting flag left out
    // above.
    return quad_spawnAt(&t, 0, 0, triangle, position->x, position->y, position->z, size, size, angle,
                        flipA + 2 * flipB, lit ? BURN_LIGHT_SETS : 0, lit ? BURN_LIGHT_WORD : 0, 0, ownerTag, list);
}
