// Drifting leaf pieces: small textured pieces that fall, drift and tumble (object kinds 8, 12 and 89, spawned by
// level objects) or pop up from the ground, tumble and settle (kind 9).

#include "game/objects/drift.h"

#include <cmath>
#include <cstring>

#include "game/collision/collision_floor.h"
#include "game/collision/collision_world.h"
#include "game/core/dl_cache.h"
#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "game/levels/prop_hooks.h"
#include "port_calltrace.h"
#include "port_ram.h"

namespace {

// Fills DriftPiece records, moves them once per update and turns them into display-list commands.
// The two updates read the same fields differently: drift_update subtracts fall from y and counts
// life down before fading, while drift_updateKind9 adds fall and uses life as zero in the air and
// a fade countdown on the ground. drift_draw reports back to drift_update through viewBits, which
// can end a piece that has left the views it was drawn in. The cached alpha and image are shared
// by all pieces, so drift_preDraw must run before a batch of draws.
enum : u32 {
    RENDER_A = 0x005049D8,    // G_RM_AA_ZB_XLU_SURF in both cycles
    RENDER_B = 0x00504240,    // G_RM_XLU_SURF in both cycles
    OTHER_HIGH = 0x00082CA0,  // perspective, bilinear, filtered conversion, noise dithers
};

struct DriftVertex {
    s16 x, y, z;
    u16 flag;
    s16 s, t;
    u8 c[4];
};
static_assert(sizeof(DriftVertex) == 16);

// The two pictures of the leaf (32 by 48 texels, 16-bit RGBA).
const SpriteInfo driftImages[2] = {
    {2990, 1, 0, 32, 48, 0, 2},
    {2988, 1, 0, 32, 48, 0, 2},
};

// Unlike math_randomBelow, a size of 0 or less draws nothing.
s32 rmod(s32 n) { return n > 0 ? (s32)math_randomBelow((u32)n) : 0; }

}  // namespace

static const DriftVertex drift_vertices[6] __attribute__((aligned(8))) = {
    {7, 4, 0, 0, 9234, 8351, {254, 254, 254, 255}},   {-7, 4, 0, 0, 8200, 8334, {254, 254, 254, 255}},
    {0, 1, 3, 0, 8720, 8107, {254, 254, 254, 255}},   {7, 14, 0, 0, 9202, 9040, {254, 254, 254, 255}},
    {-7, 14, 0, 0, 8213, 9024, {254, 254, 254, 255}}, {0, 21, 4, 0, 8698, 9694, {254, 254, 254, 255}},
};

// Triangle words hold vertex indices doubled, so 0x080206 means 4, 1, 3. The low byte of the
// vertex load is likewise twice the end index, 0x0C for six vertices, so adding a vertex changes
// that byte as well as the count.
static const DisplayListCommand drift_shape[] = {
    {dl_word(DL_OP_VTX, 0x00600C), (u32)(uintptr_t)drift_vertices},  // six vertices
    {dl_word(DL_OP_TRI2, 0x000204), 0x00000602},                      // (0, 1, 2), (0, 3, 1)
    {dl_word(DL_OP_TRI2, 0x080206), 0x000A0806},                      // (4, 1, 3), (5, 4, 3)
    {dl_word(DL_OP_ENDDL), 0},
};

// Includes the closing end command, so nothing placed after it in a list would run. Primitive
// colour enters through its alpha alone, which is why drift_draw can leave its red, green and blue
// at zero.
#define DRIFT_COMMON_SETUP                                                                                     \
    {dl_word(DL_OP_OTHER_MODE_H, 0x000A01), 0x00000000},     /* one-cycle mode */                                                         \
    {dl_word(DL_OP_COMBINE, 0x121624), 0xFF2FFFFF},     /* TEXEL0 x SHADE, alpha TEXEL0 x PRIMITIVE */                               \
    {dl_word(DL_OP_OTHER_MODE_H, 0x000F00), 0x00010000},     /* texture LOD */                                                            \
    {0xD7000002, 0xFFFFFFFF},     /* texture on */                                                             \
    {dl_word(DL_OP_GEOMETRY_MODE, 0xEEF9FF), 0x00000000},     /* geometry mode: culling, fog and LOD off */                                \
    {dl_word(DL_OP_OTHER_MODE_H, 0x000D01), 0x00000000},     /* detail clamp */                                                           \
    {dl_word(DL_OP_OTHER_MODE_H, 0x001201), 0x00002000},     /* bilinear */                                                               \
    {dl_word(DL_OP_SET_TILE, 0x100000), 0x07000000},     /* load tile 7: RGBA 16-bit */                                               \
    {dl_word(DL_OP_ENDDL), 0}

// The sync comes first because the render mode must not change while earlier primitives are still
// being drawn.
const DisplayListCommand drift_setupA[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_OTHER_MODE_L, 0x00001C), RENDER_A},
    DRIFT_COMMON_SETUP,
};
const DisplayListCommand drift_setupB[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_OTHER_MODE_L, 0x00001C), RENDER_B},
    DRIFT_COMMON_SETUP,
};
#undef DRIFT_COMMON_SETUP
const DisplayListCommand drift_emptyList[] = {{dl_word(DL_OP_ENDDL), 0}};

// The alpha and picture of the last piece drawn.
static GAME_BSS2 s16 drift_cachedAlpha;
// No image byte equals -1, so the first piece drawn has to load its picture.
static GAME_DATA2 s16 drift_cachedImage = -1;

// The three ranges are full widths, not limits to each side. A driftRange of 5 draws 0 to 4 and
// subtracts 2, giving -2 to 2; a range of 4 gives -2 to 1, and 0 gives no motion. Returns null
// when no object could be created.
void* drift_create(s32 image, s16 x, s16 y, s16 z, s8 fall, u16 life, u16 wobbleLimit, u8 driftRange, u8 spinRange,
                   u8 wobbleRange, s32 kind) {
    DriftPiece* p = (DriftPiece*)object_create(kind, 0, DRIFT_SIZE, 0, OBJECT_NO_OWNER, HEAP_MODE_REFUSE);
    if (p == nullptr) return nullptr;
    memset((u8*)p + sizeof(ObjectHeader), 0, DRIFT_SIZE - sizeof(ObjectHeader));
    p->image = (u8)image;
    p->x = x, p->y = y, p->z = z;
    p->fall = fall;
    p->life = life;
    p->wobbleLimit = wobbleLimit;
    p->wobbleRange = wobbleRange;
    p->driftX = (s16)(rmod(driftRange) - driftRange / 2);
    p->driftZ = (s16)(rmod(driftRange) - driftRange / 2);
    // A wobbleLimit of exactly 5 doubles as a mode switch: the piece starts four steps along its
    // path, and drift_update speeds up its fall. With driftX 2 and fall -3 it starts 8 further
    // along x and 12 higher.
    if (wobbleLimit == 5) {
        p->x = (s16)(p->x + 4 * p->driftX);
        p->y = (s16)(p->y - 4 * p->fall);
        p->z = (s16)(p->z + 4 * p->driftZ);
    }
    for (s8& s : p->spin) s = (s8)(rmod(spinRange) - spinRange / 2);
    // Gives a scale from 1.40 to 2.67.
    p->scale = (float)(140 + (s32)math_randomBelow(128)) * 0.01f;
    p->viewBits = 0;
    p->alpha = 255;
    return p;
}

void drift_update(ObjectHeader* inst, ObjectHeader*) {
    DriftPiece* p = (DriftPiece*)inst;
    p->x = (s16)(p->x + p->driftX);
    p->y = (s16)(p->y - p->fall);
    p->z = (s16)(p->z + p->driftZ);
    if (p->wobbleLimit == 5) p->fall++;
    for (s32 i = 0; i < 3; i++) p->rotation[i] = (s16)(p->rotation[i] + p->spin[i]);
    // In the last wobbleLimit ticks the drift is pushed toward zero by a random amount that may
    // overshoot, so the piece sways. A driftX of 2 with a draw of 3 becomes -1, and the next push
    // goes the other way. A wobbleLimit of 0 turns this off, as life is unsigned.
    if (p->wobbleLimit > p->life) {
        p->driftX = (s16)(p->driftX + rmod(p->wobbleRange) * (p->driftX < 0 ? 1 : -1));
        p->driftZ = (s16)(p->driftZ + rmod(p->wobbleRange) * (p->driftZ < 0 ? 1 : -1));
    }
    // Worked out in signed 32 bits because the u16 field would wrap below zero. Once time has run
    // out, alpha drops by 4 per tick, so 255 reaches zero after 64 ticks.
    s32 life = (s32)p->life - (s32)game_frameTicks;
    if (life < 0) {
        life = 0;
        s32 a = (s32)p->alpha - 4 * (s32)game_frameTicks;
        p->alpha = (u8)(a < 0 ? 0 : a);
    }
    p->life = (u16)life;
    u8 seen = p->viewBits & 0x0F, lost = p->viewBits >> 4;
    // Dies when faded out or when the views that drew it have all lost it since: 0x13 lives on,
    // 0x33 dies. The test for nonzero bits protects a piece not drawn yet, whose two halves are
    // equal at zero.
    if (p->alpha == 0 || (p->viewBits != 0 && seen == lost)) object_kill(inst);
}

// Here power sets upward speed, and anything that truncates to 0 makes no piece. Drift stays zero
// from the memset, so the piece goes straight up and down.
DriftPiece* drift_createKind9(s32 image, s16 x, s16 y, s16 z, float power) {
    s32 n = (s32)power;
    if (n == 0) return nullptr;
    DriftPiece* p =
        (DriftPiece*)object_create(DRIFT_KIND_RISING, 0, DRIFT_SIZE, 0, OBJECT_NO_OWNER, HEAP_MODE_REFUSE);
    if (p == nullptr) return nullptr;
    memset((u8*)p + sizeof(ObjectHeader), 0, DRIFT_SIZE - sizeof(ObjectHeader));
    CollisionTri tri = {};
    s16 vertices[9];
    float floor = (float)y, liquid = 0.0f;
    u32 surface = 0;
    s32 set = 0;
    collision_findFloorFullRange(&tri, vertices, &floor, &liquid, &surface, &set, 0, nullptr, (float)x, (float)y,
                                 (float)z, (float)y);
    p->x = x, p->z = z;
    // The start height is also the landing height, 3 units above the floor value. Changing one
    // alone would land the piece at once or leave it dropping to another level.
    p->restHeight = p->y = (s16)(s32)(floor + 3.0f);
    p->rotation[0] = 90;
    p->rotation[1] = (s16)math_randomBelow(360);
    p->image = (u8)image;
    p->fall = (s16)(s32)(power * 0.4f);
    p->scale = (float)(100 + (s32)math_randomBelow(80)) * 0.01f;
    s32 h = (s32)(power * 0.5f);
    // A power of 12 gives spins from -6 to 5. The fallback size of 1 keeps a negative power from
    // becoming a huge unsigned range.
    for (s8& s : p->spin) s = (s8)((s32)math_randomBelow((u32)(n > 0 ? n : 1)) - h);
    p->life = 0;
    p->alpha = 255;
    return p;
}

void drift_updateKind9(ObjectHeader* inst, ObjectHeader*) {
    DriftPiece* p = (DriftPiece*)inst;
    // A nonzero life means the piece has landed and lies still while fading. Alpha follows the
    // time left, so 30 of the 60 ticks gives 128.
    if (p->life != 0) {
        s32 life = (s32)p->life - (s32)game_frameTicks;
        if (life < 1) {
            object_kill(inst);
            return;
        }
        p->life = (u16)life;
        s32 a = life * 256 / DRIFT_LAND_TIME;
        // Only the top is held: math_clampByte would also raise a negative value.
        p->alpha = (u8)(a > 255 ? 255 : a);
        return;
    }
    p->x = (s16)(p->x + p->driftX);
    p->y = (s16)(p->y + p->fall);
    p->z = (s16)(p->z + p->driftZ);
    // The climb slows by one per update, then turns into a steady drop of 3; skipping zero avoids
    // hanging in the air. A fall of 4 climbs 4, 3, 2 and 1, ten units in all, and lands four
    // updates later.
    if (p->fall > 0) {
        p->fall--;
        if (p->fall == 0) p->fall = -3;
    }
    if (p->y > p->restHeight) {
        for (s32 i = 0; i < 3; i++) p->rotation[i] = (s16)(p->rotation[i] + p->spin[i]);
        return;
    }
    // The last step may pass below the rest height, so the height is set back. Pitch and roll are
    // laid flat, while rotation[1] keeps the heading it had spun to.
    p->y = p->restHeight;
    p->rotation[0] = 90;
    p->rotation[2] = 0;
    p->life = DRIFT_LAND_TIME;
}

void drift_spawnKind9Group(s32 x, s32 y, s32 z, s32 count, float power) {
    if (power < 12.0f || count < 1) return;
    s32 m = (s32)(power * 8.0f);
    for (s32 i = 0; i < count; i++) {
        s32 px = x + (s32)(port_traced_random_next() & 63) - 32;
        s32 pz = z + (s32)(port_traced_random_next() & 63) - 32;
        // Spreads the pieces between half power and just under full power. For 12, m is 96, the
        // random part is 0 to 5 and p runs from 6 to 11.
        float p = power * 0.5f + (float)(rmod(m) / 16);
        s32 image = (s32)(port_traced_random_next() & 1);
        drift_createKind9(image, (s16)px, (s16)y, (s16)pz, p);
    }
}

DisplayListCommand* drift_preDraw(DisplayListCommand* gfx, s32, s32, s32) {
    // Alpha is a byte and cannot equal -1, so the next piece drawn must send its primitive colour.
    drift_cachedAlpha = -1;
    return gfx;
}

DisplayListCommand* drift_postDraw(DisplayListCommand* gfx, s32, s32 view) { return view_emitSetup(gfx, view); }

DisplayListCommand* drift_setImage(DisplayListCommand* gfx, s32 image) {
    SpriteParams params = {};
    params.scaleX = params.scaleY = 4096;
    params.alpha = 255;
    gfx = sprite_draw(gfx, &driftImages[image & 1], 0, &params, 0, 0, 0, 0, 0);
    // Stores the unmasked number because drift_draw compares it with p->image. Storing the masked
    // one would reload an image such as 3 for every piece.
    drift_cachedImage = (s16)image;
    return gfx;
}

// Whether the piece's point shows in the view.
static bool drift_inView(const DriftPiece* p, s32 view) {
    if (view_views == nullptr) return false;
    const View& v = view_views[view];
    // The tangents of the half angles (pi / 360 takes degrees to half-angle radians).
    float fx = tanf(v.fovH * (MATH_PI / 360.0f)), fy = tanf(v.fovV * (MATH_PI / 360.0f));
    // Turns each tangent into a projection scale, 1.0 for a 90 degree field, and falls back to 1.0
    // rather than divide by zero.
    fx = fx > 0.0f ? 1.0f / fx : 1.0f;
    fy = fy > 0.0f ? 1.0f / fy : 1.0f;
    return prop_projectPoint(&view_cameraMatrices[view].m[0][0], nullptr, nullptr, p->x, p->y, p->z,
                             view_defaultNear, view_defaultFar, fx, fy) == 0;
}

DisplayListCommand* drift_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    DriftPiece* p = (DriftPiece*)inst;
    const s32 kind = inst->kind;
    const u8 bit = (u8)(1u << (view & 3));
    if (kind == DRIFT_KIND_FALLING || kind == DRIFT_KIND_RISING) {
        if (!drift_inView(p, view)) {
            // Marks a view as lost only if it drew the piece earlier, so a piece spawned off
            // screen can still fall into view. The mark is not taken back if the piece returns.
            if (kind == DRIFT_KIND_FALLING && (p->viewBits & bit)) p->viewBits |= (u8)(bit << 4);
            return gfx;
        }
    }
    if (kind != DRIFT_KIND_RISING) p->viewBits |= bit;
    if (p->image != drift_cachedImage) gfx = drift_setImage(gfx, p->image);
    // Alternates between two matrices by frame, so the one used by the previous frame's list is
    // not overwritten while it may still be read.
    FixedMatrix* m = &p->matrices[game_frameParity & 1];
    mtx_fixedFromRotScaleTrans(m, p->rotation[0], p->rotation[1], p->rotation[2], p->scale, p->scale, p->scale, p->x,
                               p->y, p->z);
    gfx = dl_emit(gfx, dl_word(DL_OP_MTX, 0x380003), (u32)(uintptr_t)m);
    if (p->alpha != drift_cachedAlpha) {
        gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
        gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR), p->alpha);
        drift_cachedAlpha = p->alpha;
    }
    u8 sync = 0;
    u32 low = (kind == DRIFT_KIND_FALLING || kind == DRIFT_KIND_RISING) ? RENDER_A : RENDER_B;
    gfx = dl_setOtherMode(gfx, sprite_paletteMode | OTHER_HIGH, low, &sync);
    return dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)drift_shape);
}
