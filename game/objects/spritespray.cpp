// Sprite sprays (object kind 7): an invisible object that, for a number of ticks, throws world sprites (kind 5) up
// and out from a small circle around a point or a followed position; each sprite falls back and ends when it comes
// down to the height it started from.

#include "game/objects/spritespray.h"

#include <cmath>
#include <cstring>

#include "game/Effects/PresetBurst/burst.h"
#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "game/objects/curve.h"
#include "game/particles/particle.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "port.h"
#include "game/particles/particle_marks.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

enum : s32 {
    SPRITESPRAY_ANGLE_RANGE = 360,
    SPRITESPRAY_RADIUS = 15,
    SPRITESPRAY_GRAVITY = -160,
    SPRITESPRAY_LIFE = 400,
    SPRITESPRAY_OUTER = 4,
    SPRITEHOOK_LANDING_SOUND = 112,
    SPRITEHOOK_MODE_OFFSET = 24,   // the mode word of a kind-5 sprite
    SPRITEHOOK_SIZE_OFFSET = 42,   // its size
    SPRITEHOOK_PHASE_OFFSET = 59,  // its phase byte
    SPRITEHOOK_FADE_NEAR_FLOOR = 0x8000,
};

static const SpriteInfo* spritespray_image(s32 index) {
    return spriteImageTable != nullptr ? &spriteImageTable[(u8)index] : nullptr;
}

void spritespray_create(s32 imageIndex, s32 mode, s32 x, s32 y, s32 z, s32 riseSpeed, s32 riseSpread, s32 outSpeed,
                        s32 outSpread, s32 endSize, s32 startSize, s32 perFrame, s32 timer, s32 follow, s32 ownerTag,
                        s32 list) {
    SpriteSpray* s = (SpriteSpray*)object_create(SPRITESPRAY_KIND, list, sizeof(SpriteSpray), 0, ownerTag,
                                                 HEAP_MODE_REFUSE);
    if (s == nullptr) return;
    s->follow = (float*)(uintptr_t)(u32)follow;
    s->imageIndex = (u8)imageIndex;
    s->mode = (u8)mode;
    s->x = (s16)x, s->y = (s16)y, s->z = (s16)z;
    s->riseSpeed = (s16)riseSpeed;
    s->riseSpread = (s16)riseSpread;
    s->outSpeed = (s16)outSpeed;
    s->outSpread = (s16)outSpread;
    s->endSize = (s16)endSize;
    s->startSize = (s16)startSize;
    s->perFrame = (s16)perFrame;
    s->timer = (s16)timer;
}

void spritespray_update(ObjectHeader* inst, ObjectHeader*) {
    SpriteSpray* s = (SpriteSpray*)inst;
    s32 x = s->x, y = s->y, z = s->z;
    if (s->follow != nullptr) {
        x = math_truncToInt(s->follow[0]);
        y = math_truncToInt(s->follow[1]);
        z = math_truncToInt(s->follow[2]);
    }
    const s32 tag = s->head.ownerTag, list = s->head.list;
    for (s32 i = 0; i < s->perFrame; i++)
        spritespray_spawnOne(s->imageIndex, s->mode, x, y, z, SPRITESPRAY_ANGLE_RANGE, s->riseSpeed, s->riseSpread,
                             s->outSpeed, s->outSpread, SPRITESPRAY_RADIUS, s->endSize, s->startSize, tag, list, 0.0f);
    for (s32 i = 0; i < SPRITESPRAY_OUTER; i++)
        spritespray_spawnOne(s->imageIndex, s->mode, x, y, z, SPRITESPRAY_ANGLE_RANGE, s->riseSpeed * 3 / 2,
                             s->riseSpread * 2, s->outSpeed, s->outSpread, SPRITESPRAY_RADIUS, s->endSize,
                             s->startSize, tag, list, 0.0f);
    const s32 left = s->timer - (s32)game_frameTicks;
    if (left < 0) object_kill(inst);
    else s->timer = (s16)left;
}

// (random mod spread) - spread / 2; a spread that is not above 0 counts as 1
// with no offset (it would be a division by zero).
static s32 spritespray_spread(s32 spread) {
    const u32 r = port_traced_random_next();
    if (spread <= 0) return 0;
    return (s32)(r % (u32)spread) - spread / 2;
}

void spritespray_spawnOne(s32 imageIndex, s32 mode, s32 x, s32 y, s32 z, s32 angleRange, s32 riseSpeed,
                          s32 riseSpread, s32 outSpeed, s32 outSpread, s32 radius, s32 endSize, s32 startSize,
                          s32 ownerTag, s32 list, float angleOffset) {
    const float angle = (float)spritespray_spread(angleRange) + angleOffset + 180.0f;
    const float rad = angle * MATH_PI / 180.0f;  // two roundings, not one MATH_DEG_TO_RAD
    const float s = math_sinf(rad), c = math_cosf(rad);
    SpriteRecord r;
    memset(&r, 0, sizeof r);
    r.pos[0] = (s16)math_truncToInt((float)x + s * (float)radius);
    r.pos[1] = (s16)(y + 1);
    r.pos[2] = (s16)math_truncToInt((float)z + c * (float)radius);
    r.hookLow = (s16)y;
    const float outward = (float)(spritespray_spread(outSpread) + outSpeed);
    r.speedX = (s16)math_truncToInt(s * outward);
    r.speedZ = (s16)math_truncToInt(c * outward);
    r.speedY = (s16)(riseSpeed + spritespray_spread(riseSpread));
    r.gravity = SPRITESPRAY_GRAVITY;
    r.size = r.scaleX = r.scaleY = (s16)startSize;
    r.hookHigh = (s16)endSize;
    r.mode = (u32)mode;
    r.image = spritespray_image(imageIndex);
    r.animPosition = 0;
    r.animSpeed = 256;
    r.frameHook = SPRITEHOOK_PULSE;
    r.life = SPRITESPRAY_LIFE;
    r.fade = 0;
    r.phase = (u8)port_traced_random_next();
    r.flags = 0;
    if (mode == 2) r.colour[0] = 0x68, r.colour[1] = 0x38, r.colour[2] = 0x10;
    else r.colour[0] = r.colour[1] = r.colour[2] = 255;
    r.colour[3] = 255;
    // Without the effect image table there is no picture to throw.
    if (r.image == nullptr) return;
    objsprite_createExtended(&r, 0, 0, -1, ownerTag, list);
}

// ---- Kind-5 sprite hooks ----

static u32 spritehook_mode(const ObjSpriteExtended* s) {
    u32 mode;
    memcpy(&mode, (const u8*)s + SPRITEHOOK_MODE_OFFSET, 4);
    return mode;
}
static s16* spritehook_size(ObjSpriteExtended* s) { return (s16*)((u8*)s + SPRITEHOOK_SIZE_OFFSET); }
static u8* spritehook_phase(ObjSpriteExtended* s) { return (u8*)s + SPRITEHOOK_PHASE_OFFSET; }
static s16 spritehook_low(const ObjSpriteExtended* s) { return (s16)(s->textureWord & 0xFFFF); }
static s16 spritehook_high(const ObjSpriteExtended* s) { return (s16)(s->textureWord >> 16); }

void spritehook_pulse(ObjectHeader* inst) {
    ObjSpriteExtended* s = (ObjSpriteExtended*)inst;
    const s32 ticks = (s32)game_frameTicks;
    const u32 mode = spritehook_mode(s);
    const s16 endSize = spritehook_high(s), floor = spritehook_low(s);
    if (mode == 1) {
        s16* size = spritehook_size(s);
        *size = (s16)math_truncToInt((float)*size * 0.99f);
        u8* phase = spritehook_phase(s);
        *phase = (u8)(*phase + 6 * ticks);
        s->width = (s16)math_truncToInt((math_sinByte(*phase) + 3.0f) * (float)*size / 3.0f);
        s->height = (s16)math_truncToInt((math_cosByte(*phase) + 3.0f) * (float)*size / 3.0f);
    } else if (s->width != endSize) {
        const s32 shrunk = s->width - 4 * ticks;
        s->width = s->height = (s16)(shrunk > endSize ? shrunk : endSize);
    }
    if (s->pos[1] <= floor) {
        s->life = 0;
        if (mode != 0) return;
        if ((port_traced_random_next() & 0xC0) == 0)
            curve_spawnToPoint((float)s->pos[0], (float)s->pos[1], (float)s->pos[2], 0, 10, 0, 19, 0, 50, 15, 256, 0,
                               s->header.ownerTag, s->header.list);
        if ((port_traced_random_next() & 0xFF) < 15)
            sound_playAt(SPRITEHOOK_LANDING_SOUND, 5000, 0, 0, 0, s->pos[0], s->pos[1], s->pos[2], 500, 2000);
        return;
    }
    const s32 above = s->pos[1] - floor;
    if (above < 64 && s->velY < 0 && (s->flags & SPRITEHOOK_FADE_NEAR_FLOOR)) s->prim[3] = (u8)(4 * above);
}

void spritehook_growMode1(ObjectHeader* inst) {
    ObjSpriteExtended* s = (ObjSpriteExtended*)inst;
    s->life = 300;
    s->fade = 10;
    *spritehook_phase(s) = 0;
    const u32 half = (s->textureWord & 0xFF) / 2;
    s->textureWord = half << 16 | half;
}

void spritehook_grow(ObjectHeader* inst) {
    ObjSpriteExtended* s = (ObjSpriteExtended*)inst;
    s->width = (s16)(s->width + spritehook_high(s));
    s->height = (s16)(s->height + spritehook_low(s));
    if (s->life == 0 && (*spritehook_phase(s) & 0xF) == 1) spritehook_growMode1(inst);
}

// ---- The glow sprite of bursts ----

static u8 spritehook_shade(u8 c, u8 intensity) { return (u8)(((s32)c * intensity) >> 8); }

void fxutil_spawnGlowSprite(const GlowRecord* g, s32 floatMode) {
    SpriteRecord r;
    memset(&r, 0, sizeof r);
    r.image = spritespray_image(0);
    if (r.image == nullptr) return;
    r.hookHigh = g->growthX;
    r.hookLow = g->growthY;
    r.animSpeed = 256;
    if (floatMode == 1) {
        for (s32 i = 0; i < 3; i++) r.pos[i] = (s16)math_truncToInt(g->position[i]);
        r.fracX = (u8)math_truncToInt(g->position[0] * 256.0f);
        r.fracY = (u8)math_truncToInt(g->position[1] * 256.0f);
        r.fracZ = (u8)math_truncToInt(g->position[2] * 256.0f);
    } else {
        memcpy(r.pos, g->pos, sizeof r.pos);
        r.fracX = g->frac[0], r.fracY = g->frac[1], r.fracZ = g->frac[2];
    }
    r.speedX = g->speedX;
    r.speedZ = g->speedZ;
    r.speedY = g->speedY;
    r.gravity = g->gravity;
    r.scaleX = g->scaleX;
    r.scaleY = g->scaleY;
    r.life = g->life;
    r.fade = (s8)g->fade;
    r.phase = g->phase;
    r.frameHook = SPRITEHOOK_GROW;
    for (s32 i = 0; i < 3; i++) {
        r.colour[i] = spritehook_shade(g->colour[i], g->intensity);
        r.colour2[i] = spritehook_shade(g->colour2[i], g->intensity);
    }
    r.colour[3] = g->alpha;
    r.flags = 1;
    objsprite_createExtended(&r, 0, 0, -1, OBJECT_NO_OWNER, 1);
}

// ---- Scatter spawner rows ----

enum : s32 {
    SCATTER_SPRITE_LIFE = 200,
    SCATTER_SPRITE_GREY = 128,
    SCATTER_SPRITE_LIST = 1,
    SCATTER_IMAGE_FORMAT_IA = 3,
    SCATTER_IMAGE_SIZE_8BIT = 1,
};

// The two 16 x 16 intensity-alpha images of row 4.
static const SpriteInfo scatter_spriteImages[2] = {
    {0x4BD, 1, 0, 16, 16, SCATTER_IMAGE_FORMAT_IA, SCATTER_IMAGE_SIZE_8BIT},
    {0x4C0, 1, 0, 16, 16, SCATTER_IMAGE_FORMAT_IA, SCATTER_IMAGE_SIZE_8BIT},
};

const SpriteInfo* scatter_smokeImage(s32 index) { return &scatter_spriteImages[index & 1]; }

// Splits a float coordinate into whole units and a fraction byte.
static void scatter_fixedPoint(float v, s16* whole, u8* frac) {
    *whole = (s16)math_truncToInt(v);
    *frac = (u8)math_truncToInt(v * 256.0f);
}

s32 scatter_spriteRow(s32, s32, s32 angle, const Vec3f* point, const Vec3f*, float, float, s32, void* word0, s32,
                      s32 byte) {
    const uintptr_t image = (uintptr_t)word0;
    if (image > 1) return 1;
    const s32 e = (s32)math_randomBelow(15) - 63;
    const float v = 801.0f + 503.0f * math_randomUnit();
    const float ce = math_cosByteWrapped(e), se = math_cosByteWrapped(e - 64);
    const float sa = math_cosByteWrapped(angle - 64), ca = math_cosByteWrapped(angle);
    SpriteRecord r;
    memset(&r, 0, sizeof r);
    r.image = &scatter_spriteImages[image];
    scatter_fixedPoint(point->x, &r.pos[0], &r.fracX);
    scatter_fixedPoint(point->y, &r.pos[1], &r.fracY);
    scatter_fixedPoint(point->z, &r.pos[2], &r.fracZ);
    r.speedX = (s16)math_truncToInt(v * ce * sa);
    r.speedZ = (s16)math_truncToInt(v * ce * ca);
    r.speedY = (s16)math_truncToInt(-v * se);
    r.gravity = (s16)((s32)math_randomBelow(41) - 130);
    r.fade = (s8)(6 + math_randomBelow(3));
    r.scaleX = r.scaleY = (s16)(250 + math_randomBelow(451));
    r.life = SCATTER_SPRITE_LIFE;
    r.frameHook = -1;
    r.colour[0] = r.colour[1] = r.colour[2] = SCATTER_SPRITE_GREY;
    r.colour[3] = 255;
    objsprite_createExtended(&r, 0, 0, -1, byte, SCATTER_SPRITE_LIST);
    return 1;
}

const BurstSpriteSet* BurstSpriteSets = nullptr;
s32 BurstSpriteSetCount = 0;

s32 scatter_presetSpriteRow(s32, s32, s32 angle, const Vec3f* point, const Vec3f*, float, float, s32, void* word0,
                            s32 word1, s32 byte) {
    const BurstData* data = (const BurstData*)word0;
    if (data == nullptr || (u32)word1 >= BURST_PRESETS) return 1;
    const s32 set = BurstPresetTable[word1][BURST_COLUMN_SPRITE];
    if (set < 0 || set >= BurstSpriteSetCount || BurstSpriteSets == nullptr) return 1;
    // Byte 8 of the data block (the low byte of its effect setting) picks the
    // sprite; a picker outside the material tables spawns nothing.
    const s32 picker = (u8)data->setting;
    if (picker >= PARTICLE_MATERIALS) return 1;
    const BurstSpriteSet* p = &BurstSpriteSets[set];
    const float speed = p->speedBase + math_randomUnit() * p->speedRange;
    const s32 pitch = math_randomRange(p->pitchBase, p->pitchRange);
    const s32 life = math_randomRange(p->lifeBase, p->lifeRange);
    const s32 alpha = math_randomRange(p->alphaBase, p->alphaRange);
    const float gravity = p->gravityBase + math_randomUnit() * p->gravityRange;
    const float size = p->sizeBase + math_randomUnit() * p->sizeRange;
    const s32 landing = math_randomUnit() < p->chance ? 1 : 0;
    const Vec3f velocity = fx_byteAngleVelocity(speed, angle, pitch);
    particle_spawnSprite(point, &velocity, picker, life, gravity, size, 1.0f, 1.0f, alpha, landing, 0,
                         data->groundHit, 1, 0, byte, data->list);
    return 1;
}
