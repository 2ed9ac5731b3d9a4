// Flame sprites of the character fire: the flame templates, the pick hooks
// that choose a flame's image and colour, its parameter block, and the
// effect-sprite handlers that animate flames (flicker, fixed size) and draw
// them leaning with their sideways speed.
#include <cmath>
#include <cstring>

#include "game/Effects/fxsprite.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"
#include "game/particles/charfire.h"
#include "port_calltrace.h"

enum : s32 {
    FLAME_IMAGE_A = 19,          // or 20, at random
    SMOKE_IMAGE = 22,
    FLAME_FLAGS = 2,
    FLAME_MODE = 0x0301,
    SMOKE_MODE = 0x0401,
    SMOKE_ALPHA = 200,
    HEIGHT_COUNTER_RANGE = 6,
    WIDTH_COUNTER_RANGE = 17,
    THIRD_COUNTER_RANGE = 15,
    LEAN_QUARTER_TURN = 64,
};

static const float kHeightEase = 0.359f, kWidthEase = 0.186f, kThirdEase = 0.231f;

// The two known flame templates: the first flame and the smoke.
const CharfireFlameTemplate CharfireFlameTemplates[2] = {
    {22.6f, 13.786f, 57.969f, 42.714f, 118.763f, 25137.0f, 6733.0f, {0, 0, 0}, {0, 0}, 0.0f, 0.262f, 47, 0,
     {0, CHARFIRE_SECOND_FLICKER, CHARFIRE_BUILDER_LEAN}, {7, 7, 0, CHARFIRE_BUILDER_LEAN}, 0},
    {8.3f, 17.9f, 25.4f, 29.5f, 57.969f, 25137.0f, 6733.0f, {0, 0, 0}, {0, 0}, 0.0f, 0.308f, 36, 14,
     {0, CHARFIRE_SECOND_FIXED, CHARFIRE_BUILDER_LEAN}, {7, 7, 0, CHARFIRE_BUILDER_LEAN}, 1},
};

const CharfirePickFn CharfirePickHookTable[2] = {charfire_pickFlame, charfire_pickSmoke};

void charfire_pickFlame(u8* image, u8* flags, u8* r, u8* g, u8* b, u8* a, u16* mode) {
    *image = (u8)(FLAME_IMAGE_A + (port_traced_random_next() & 1));
    *flags = (u8)(FLAME_FLAGS | (port_traced_random_next() & 1));
    *r = *g = *b = 0;
    *a = 255;
    *mode = FLAME_MODE;
}

// The smoke's other flag bits are those of the flame (2).
void charfire_pickSmoke(u8* image, u8* flags, u8* r, u8* g, u8* b, u8* a, u16* mode) {
    *image = SMOKE_IMAGE;
    *flags = (u8)(FLAME_FLAGS | (port_traced_random_next() & 1));
    math_randomColour((s16)(3 + (port_traced_random_next() & 1)), r, g, b);
    *a = SMOKE_ALPHA;
    *mode = SMOKE_MODE;
}

void charfire_fillFlameParams(CharfireFlameParams* p, const CharfireFlameTemplate* flame, float scale, s32 refill) {
    memset(p, 0, sizeof *p);
    p->widthA = flame->widthA * scale;
    p->widthB = flame->widthB * scale;
    p->heightA = flame->heightA * scale;
    p->heightB = flame->heightB * scale;
    p->heightC = flame->heightC * scale;
    if (refill) {
        p->widthTarget = (p->widthA + p->widthB) * 0.5f;
        p->heightTarget = (p->heightA + p->heightB) * 0.5f;
    }
    p->thirdHigh = flame->thirdHigh;
    p->thirdLow = flame->thirdLow;
    memcpy(p->furtherA, flame->furtherA, sizeof p->furtherA);
    memcpy(p->furtherB, flame->furtherB, sizeof p->furtherB);
    p->furtherC = flame->furtherC;
    p->lean = flame->lean;
    p->flame = flame;
}

Vec3f* charfire_spriteVelocity(FxSprite* s) { return (Vec3f*)s->handlerData; }

// A counter that ran out (below 0) draws a new target.
static bool charfire_due(s16* counter) {
    *counter = (s16)(*counter - (s32)game_frameTicks);
    return *counter < 0;
}

s32 charfire_spriteFlicker(FxSprite* s) {
    CharfireFlameParams* p = (CharfireFlameParams*)s->extra;
    if (charfire_due(&p->heightCounter)) {
        p->heightCounter = (s16)math_randomBelow(HEIGHT_COUNTER_RANGE);
        p->heightTarget = (port_traced_random_next() & 3) != 0
                              ? p->heightB + math_randomUnit() * (p->heightA - p->heightB)
                              : p->heightA + math_randomUnit() * (p->heightC - p->heightA);
    }
    if (charfire_due(&p->widthCounter)) {
        p->widthCounter = (s16)math_randomBelow(WIDTH_COUNTER_RANGE);
        p->widthTarget = p->widthB + math_randomUnit() * (p->widthA - p->widthB);
    }
    if (charfire_due(&p->thirdCounter)) {
        p->thirdCounter = (s16)math_randomBelow(THIRD_COUNTER_RANGE);
        p->thirdTarget = p->thirdLow + math_randomUnit() * (p->thirdHigh - p->thirdLow);
    }
    s->t.halfHeight += (p->heightTarget - s->t.halfHeight) * kHeightEase;
    s->t.halfWidth += (p->widthTarget - s->t.halfWidth) * kWidthEase;
    s->t.frameSpeed += math_truncToInt((p->thirdTarget - (float)s->t.frameSpeed) * kThirdEase);
    return 1;
}

s32 charfire_spriteFixedSize(FxSprite* s) {
    CharfireFlameParams* p = (CharfireFlameParams*)s->extra;
    if (p->widthCounter == 0) {
        p->widthCounter = 1;
        p->widthTarget = p->widthB + math_randomUnit() * (p->widthA - p->widthB);
    }
    if (p->heightCounter == 0) {
        p->heightCounter = 1;
        p->heightTarget = p->heightB + math_randomUnit() * (p->heightA - p->heightB);
    }
    s->t.halfWidth += (p->widthTarget - s->t.halfWidth) * kWidthEase;
    s->t.halfHeight += (p->heightTarget - s->t.halfHeight) * kHeightEase;
    return 1;
}

static void charfire_corner(EffectVertex* v, float x, float y, float z) {
    v->x = (s16)math_truncToInt(x);
    v->y = (s16)math_truncToInt(y);
    v->z = (s16)math_truncToInt(z);
    v->flag = 0;
}

// The byte angle of a flame's lean for the view: the sideways speed across
// the view turns its top, a quarter turn at most one way; the other way a
// lean past a quarter turn stands it upright.
s32 charfire_leanAngle(const FxSprite* s, s32 view) {
    const CharfireFlameParams* p = (const CharfireFlameParams*)s->extra;
    const FxSpriteTemplate& t = s->t;
    float dirX = object_viewSine[view], dirZ = object_viewCosine[view];
    float speed = ((t.rotation.x - t.position.x) * dirZ - (t.rotation.z - t.position.z) * dirX) * game_frameTimeInverse;
    float angle = sqrtf(speed < 0.0f ? -speed : speed) * p->lean;
    if (speed < 0.0f) return angle > MATH_HALF_PI ? LEAN_QUARTER_TURN : math_truncToInt(angle * MATH_RAD_TO_BYTE_ANGLE);
    return angle > MATH_HALF_PI ? 0 : -math_truncToInt(angle * MATH_RAD_TO_BYTE_ANGLE);
}

void* charfire_spriteLean(FxSprite* s, s32 view) {
    if (view < 0 || view >= FRAME_BLOCK_SLOTS) return nullptr;
    s32 created = 0;
    EffectVertex* out = (EffectVertex*)fxutil_getFrameBlock(s->frameBlocks, view, FXSPRITE_BLOCK, &created);
    if (out == nullptr) return nullptr;
    if (created) {
        u8* block = (u8*)s->frameBlocks[view];
        memcpy(block, s->vertices, FXSPRITE_BLOCK);
        memcpy(block + FXSPRITE_BLOCK, s->vertices, FXSPRITE_BLOCK);
    }
    const FxSpriteTemplate& t = s->t;
    s32 a = charfire_leanAngle(s, view);
    float sl = math_sinByte((u32)a & 0xFF), cl = math_cosByte((u32)a & 0xFF);
    float sn = object_viewSine[view], cs = object_viewCosine[view];
    // Across the view (u) and up (w); the top edge is turned by the lean.
    float hw = t.halfWidth, h = t.halfHeight * 2.0f;
    const float plane[4][2] = {{hw, 0.0f}, {-hw, 0.0f}, {-hw, h}, {hw, h}};
    for (s32 i = 0; i < 4; i++) {
        float u = plane[i][0], w = plane[i][1];
        float ru = u + w * sl, rw = w * cl;
        charfire_corner(&out[i], t.position.x + ru * cs, t.position.y + rw, t.position.z - ru * sn);
    }
    return out;
}
