// The flat effect (object kind 4): creation in its three modes, the growth
// and life step, the per-view draw of the current parity's square, and the
// draw-begin hook that loads the shared animated texture.
#include "game/Effects/FlatEffect/flatfx.h"

#include <cstdint>

#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "game/levels/scenery.h"
#include "port_ram.h"

enum : s32 {
    FLATFX_TEXEL_LOW = 0x2000,   // 256 texels in 1/32 texel
    FLATFX_TEXEL_HIGH = 0x2800,  // 320 texels
    FLATFX_TEXTURE_STEP = 128,   // one animation frame of the shared texture
    FLATFX_TEXTURE_END = 1280,   // ten frames
    FLATFX_SLOW_DIVISOR = 15,    // the growth slows by 14/15 per draw in the second half
    FLATFX_OTHER_MODE_HIGH = 0x82CA0,
};

// The four vertices: G_VTX loading 4 vertices into slots 0..3 (64 bytes).
static const u32 FLATFX_VTX_WORD = dl_word(DL_OP_VTX, 0x004008);
static const u32 FLATFX_TRI_A = dl_word(DL_OP_TRI1, 0x000204);  // vertices 0, 1, 2
static const u32 FLATFX_TRI_B = dl_word(DL_OP_TRI1, 0x000406);  // vertices 0, 2, 3
// Render-mode preset 3 of the effects' render-mode table, its two words ORed.
static const u32 FLATFX_RENDER_MODE = 0x00404350u | 0x00104350u;

const DisplayListCommand FlatEffectSetupList[] = {
    {dl_word(DL_OP_GEOMETRY_MODE, 0xFFF9FF), 0},           // geometry mode: clear front and back culling
    {dl_word(DL_OP_TEXTURE, 0x000002), 0xFFFFFFFF},  // texture on, tile 0, full scale
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_COMBINE, 0x119623), 0xFF2FFFFF},  // texel x primitive colour
    {dl_word(DL_OP_OTHER_MODE_L, 0x001E01), 1},           // other mode L
    {dl_word(DL_OP_BLEND_COLOUR), 1},
    {dl_word(DL_OP_ENDDL), 0},
};

GAME_BSS2 u16 flatfx_textureOffset;
GAME_BSS2 const SpriteInfo* flatfx_image;
// The sprite state the draw-begin hook hands to the sprite loader.
GAME_BSS2 static SpriteParams flatfx_spriteState;

static FlatEffect* flatfx_new(s32 x, s32 y, s32 z, s32 growth, s32 life, s32 extra, s32 ownerTag, s32 list) {
    FlatEffect* e = (FlatEffect*)object_create(FLATFX_KIND, list, FLATFX_SIZE, 1, ownerTag, 1);
    if (e == nullptr) return nullptr;
    e->y = (s16)y;
    e->life = e->lifeStart = (u8)life;
    e->x = (s16)x;
    e->z = (s16)z;
    e->growth = (s16)growth;
    e->extra = (u8)extra;
    static const s16 corners[4][2] = {{FLATFX_TEXEL_LOW, FLATFX_TEXEL_LOW},
                                      {FLATFX_TEXEL_HIGH, FLATFX_TEXEL_LOW},
                                      {FLATFX_TEXEL_HIGH, FLATFX_TEXEL_HIGH},
                                      {FLATFX_TEXEL_LOW, FLATFX_TEXEL_HIGH}};
    for (s32 p = 0; p < 2; p++)
        for (s32 i = 0; i < 4; i++) {
            e->vertices[p][i].s = corners[i][0];
            e->vertices[p][i].t = corners[i][1];
        }
    e->halfSize = 1;
    return e;
}

void flatfx_create(s32 angle, s32 x, s32 y, s32 z, s32 growth, s32 life, s32 extra, s32 ownerTag, s32 list) {
    FlatEffect* e = flatfx_new(x, y, z, growth, life, extra, ownerTag, list);
    if (e == nullptr) return;
    if (angle == FLATFX_FLAT) {
        for (s32 p = 0; p < 2; p++)
            for (s32 i = 0; i < 4; i++) {
                e->vertices[p][i].y = (s16)y;
                e->vertices[p][i].flag = 0;
            }
        e->mode = FLATFX_MODE_FLAT;
    } else {
        // Two roundings (the product, then the division): not one multiply by MATH_DEG_TO_RAD.
        float radians = (float)angle * MATH_PI / 180.0f;
        e->normalX = (s8)(s32)(math_sinf(radians) * 127.0f);
        e->normalZ = (s8)(s32)(-math_cosf(radians) * 127.0f);
        e->mode = FLATFX_MODE_UPRIGHT;
    }
    scenery_setOrigin(x, y, z);
}

void flatfx_createTurned(s32 angleA, s32 angleB, s32 x, s32 y, s32 z, s32 growth, s32 life, s32 extra, s32 ownerTag,
                         s32 list) {
    FlatEffect* e = flatfx_new(x, y, z, growth, life, extra, ownerTag, list);
    if (e == nullptr) return;
    e->mode = FLATFX_MODE_TURNED;
    e->angleA = (u8)angleA;
    e->angleB = (u8)angleB;
    scenery_setOrigin(x, y, z);
}

void flatfx_update(ObjectHeader* inst, ObjectHeader*) {
    FlatEffect* e = (FlatEffect*)inst;
    e->halfSize = (s16)(e->halfSize + e->growth * (s32)game_frameTicks);
    if ((s32)e->life - (s32)game_frameTicks < 1)
        object_kill(inst);
    else
        e->life = (u8)(e->life - game_frameTicks);
}

static void flatfx_setCorner(FlatVertex* v, s32 x, s32 y, s32 z) {
    v->x = (s16)x;
    v->y = (s16)y;
    v->z = (s16)z;
}

// The turned square: each corner about x by angle A, then about y by angle B.
static void flatfx_placeTurned(FlatEffect* e, FlatVertex* v, s32 s) {
    static const s8 corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    float ca = math_cosByte(e->angleA), sa = math_sinByte(e->angleA);
    float cb = math_cosByte(e->angleB), sb = math_sinByte(e->angleB);
    for (s32 i = 0; i < 4; i++) {
        float x = (float)(corners[i][0] * s), y = (float)(corners[i][1] * s), z = 0.0f;
        float y1 = ca * y - sa * z, z1 = sa * y + ca * z;
        float x2 = cb * x - sb * z1, z2 = sb * x + cb * z1;
        flatfx_setCorner(&v[i], e->x + (s32)x2, e->y + (s32)y1, e->z + (s32)z2);
    }
}

static void flatfx_place(FlatEffect* e, FlatVertex* v) {
    s32 s = e->halfSize;
    switch (e->mode) {
    case FLATFX_MODE_FLAT:
        v[0].x = (s16)(e->x - s), v[0].z = (s16)(e->z - s);
        v[1].x = (s16)(e->x + s), v[1].z = (s16)(e->z - s);
        v[2].x = (s16)(e->x + s), v[2].z = (s16)(e->z + s);
        v[3].x = (s16)(e->x - s), v[3].z = (s16)(e->z + s);
        break;
    case FLATFX_MODE_UPRIGHT: {
        s32 a = e->normalX * s / 127, b = e->normalZ * s / 127;
        flatfx_setCorner(&v[0], e->x - b, e->y + s, e->z - a);
        flatfx_setCorner(&v[1], e->x + b, e->y + s, e->z + a);
        flatfx_setCorner(&v[2], e->x + b, e->y - s, e->z + a);
        flatfx_setCorner(&v[3], e->x - b, e->y - s, e->z - a);
        break;
    }
    default: flatfx_placeTurned(e, v, s); break;
    }
}

DisplayListCommand* flatfx_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32) {
    FlatEffect* e = (FlatEffect*)inst;
    if (e->life == 0) return gfx;
    s32 fadeStart = e->lifeStart * 3 / 4;
    if (e->life < e->lifeStart / 2) {
        // Slows once per draw (so once per view); a shrinking square grows again.
        s32 slowed = e->growth * 14;
        e->growth = (s16)(slowed >= FLATFX_SLOW_DIVISOR ? slowed / FLATFX_SLOW_DIVISOR : 1);
    }
    u32 colour = 0xFFFFFFFFu;
    if (e->life < fadeStart) colour = 0xFFFFFF00u | (u32)(e->life * 255 / fadeStart);
    FlatVertex* v = e->vertices[game_frameParity & 1];
    flatfx_place(e, v);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR), colour);
    gfx = dl_emit(gfx, FLATFX_VTX_WORD, (u32)(uintptr_t)v);
    gfx = dl_emit(gfx, FLATFX_TRI_A, 0);
    return dl_emit(gfx, FLATFX_TRI_B, 0);
}

DisplayListCommand* flatfx_drawBegin(DisplayListCommand* gfx, s32, s32, s32) {
    s32 offset = flatfx_textureOffset;
    u16 next = (u16)(offset + FLATFX_TEXTURE_STEP);
    flatfx_textureOffset = next >= FLATFX_TEXTURE_END ? 0 : next;
    flatfx_spriteState.source = flatfx_image;
    flatfx_spriteState.flags = 1;
    if (flatfx_image != nullptr) gfx = sprite_draw(gfx, flatfx_image, offset, &flatfx_spriteState, 0, 0, 0, 1, 3);
    u8 sync = 0;
    return dl_setOtherMode(gfx, sprite_paletteMode | FLATFX_OTHER_MODE_HIGH, FLATFX_RENDER_MODE, &sync);
}
