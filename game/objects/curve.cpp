// Ground decals (object kinds 15 and 67): one textured quad laid flat on the floor, or a flat square at a given
// height, showing an animated image of the effect image table and fading out at the end of its time.

#include "game/objects/curve.h"

#include <cmath>
#include <cstring>

#include "game/collision/collision_floor.h"
#include "game/collision/collision_ground.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/objsprite.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "port_ram.h"

// Builds four-vertex decals, ages them and writes their draw commands. curve_spawnToPoint creates
// the object, then either writes a level square or lets curve_layOnFloor find a triangle for
// curve_layOnTriangle to fit the quad to; if no floor is found, the object is killed. The state
// field is both the remaining time and the stage: positive values run down to 0, and values below
// CURVE_KEPT count up until the object is killed. Drawing relies on one shared cache of the last
// emitted settings, so curve_drawBegin must clear it before a run of curve_draw calls.
enum : s32 {
    CURVE_FADE_TICKS = 26,
    CURVE_TEXTURE_OFFSET = 8192,
    CURVE_FORMAT_IA = 5,
    CURVE_FORMAT_RGBA = 0,
};

// The last decal drawn in this group, so that repeats emit nothing.
struct CurveDrawCache {
    const SpriteInfo* image;
    s32 frame;
    s32 combine;
    u16 colour;
    s16 alpha;
    u8 valid;
};
static CurveDrawCache curve_cache;

// The index is cut to a byte, so it wraps at 256. Returns null while the image table is absent,
// and callers must handle that.
static const SpriteInfo* curve_image(s32 index) {
    return spriteImageTable != nullptr ? &spriteImageTable[(u8)index] : nullptr;
}

// Sets only the flag of each vertex; positions, texture coordinates and colours must be filled in
// by the caller before the decal is drawn. Returns null when the object cannot be created.
GroundDecal* curve_create(s32 state, s32 colour, s32 imageIndex, s32 flags, s32 frameSpeed, s32 lateGroup,
                          s32 ownerTag, s32 list) {
    GroundDecal* d = (GroundDecal*)object_create(lateGroup ? CURVE_KIND_LATE : CURVE_KIND, list, sizeof(GroundDecal),
                                                 0, ownerTag, HEAP_MODE_REFUSE);
    if (d == nullptr) return nullptr;
    d->state = (s16)state;
    d->colour = (u16)colour;
    d->imageIndex = (u8)imageIndex;
    d->flags = (u8)flags;
    d->frameSpeed = (s16)frameSpeed;
    d->framePos = 0;
    for (EffectVertex& v : d->vertices) v.flag = 0;
    return d;
}

static void curve_colourCorners(GroundDecal* d) {
    for (EffectVertex& v : d->vertices) v.r = v.g = v.b = v.a = 255;
}

void curve_spawnToPoint(float x, float y, float z, s32 angle, s32 state, s32 colour, s32 imageIndex, s32 texels,
                        s32 size, s32 flags, s32 frameSpeed, s32 lateGroup, s32 ownerTag, s32 list) {
    GroundDecal* d = curve_create(state, colour, imageIndex, flags, frameSpeed, lateGroup, ownerTag, list);
    if (d == nullptr) return;
    if (!(flags & CURVE_FLAT_SQUARE)) {
        if (!curve_layOnFloor(d, size, texels, x, y, z, angle)) object_kill(&d->head);
        return;
    }
    const SpriteInfo* image = curve_image(imageIndex);
    // Texture coordinates are in 1/32 texel and start at 256 texels: a width of 32 gives (32 +
    // 256) * 32 = 9216, which is 1024 past the start. On this path size is half the edge, and
    // angle and texels are not used.
    const s32 sMax = image != nullptr ? (image->width + 256) * 32 : CURVE_TEXTURE_OFFSET;
    const s32 tMax = image != nullptr ? (image->height + 256) * 32 : CURVE_TEXTURE_OFFSET;
    const float cx[4] = {-1, 1, 1, -1}, cz[4] = {-1, -1, 1, 1};
    for (s32 i = 0; i < 4; i++) {
        EffectVertex& v = d->vertices[i];
        v.x = (s16)math_truncToInt(x + cx[i] * (float)size);
        v.y = (s16)math_truncToInt(y);
        v.z = (s16)math_truncToInt(z + cz[i] * (float)size);
        v.s = (s16)(cx[i] < 0 ? CURVE_TEXTURE_OFFSET : sMax);
        v.t = (s16)(cz[i] < 0 ? CURVE_TEXTURE_OFFSET : tMax);
    }
    curve_colourCorners(d);
}

s32 curve_layOnFloor(GroundDecal* d, s32 size, s32 texels, float x, float y, float z, s32 angle) {
    // Moves the search point size units away before looking for floor. An angle of 90 gives a = 0
    // and moves it along +z; 180 moves it along +x.
    const float a = (float)(angle - 90) * MATH_PI / 180.0f;  // two roundings, not one MATH_DEG_TO_RAD
    x += math_sinf(a) * (float)size;
    z += math_cosf(a) * (float)size;
    CollisionTri tri;
    s16 vertices[9];
    float height = GROUND_NONE, liquid = 0.0f;
    u32 surface = 0;
    s32 set = 0;
    if (!collision_findFloorFullRange(&tri, vertices, &height, &liquid, &surface, &set, 0, nullptr, x, y, z, y))
        return 0;
    if (height == GROUND_NONE) return 0;
    return curve_layOnTriangle(d, vertices, size, texels, x, height, z, angle);
}

s32 curve_layOnTriangle(GroundDecal* d, const s16* triangle, s32 size, s32 texels, float x, float y, float z,
                        s32 angle) {
    float sx, sz;
    if (!math_planeSlopes(nullptr, triangle, &sx, &sz)) return 0;
    // Here half the edge is a sixteenth of size, so 40 gives 2. Anything under 16 would give 0 and
    // collapse the quad, so 1 is the least.
    s32 n = size / 16;
    if (n < 1) n = 1;
    const float full = texels == 16 ? 512.0f : texels == 32 ? 1024.0f : 2048.0f, centre = full / 2;
    // The angle turns the picture and not the quad, whose edges stay along x and z. At 225 there
    // is no turn, and corner 0 gets the start of the texture.
    const float turn = (float)(angle - 225) * MATH_PI / 180.0f;  // two roundings, not one MATH_DEG_TO_RAD
    const float c = math_cosf(turn), s = math_sinf(turn);
    const float cx[4] = {-1, 1, 1, -1}, cz[4] = {-1, -1, 1, 1};
    for (s32 i = 0; i < 4; i++) {
        EffectVertex& v = d->vertices[i];
        const float px = x + cx[i] * (float)n, pz = z + cz[i] * (float)n;
        v.x = (s16)math_truncToInt(px);
        v.z = (s16)math_truncToInt(pz);
        // Each corner's height is taken from the triangle's plane, starting at its first vertex,
        // so the quad lies flush even where it reaches past the triangle's edges.
        v.y = (s16)math_truncToInt((float)triangle[1] + sx * (px - (float)triangle[0]) + sz * (pz - (float)triangle[2]));
        const float ts = (cx[i] < 0 ? 0.0f : full) - centre, tt = (cz[i] < 0 ? 0.0f : full) - centre;
        // Rotation about the centre can push a corner below zero: at 45 degrees of turn with full
        // = 1024, the offset of about 724 from centre 512 gives -212. The added 8192 keeps the
        // stored value positive.
        v.s = (s16)(math_truncToInt(centre + ts * c - tt * s) + CURVE_TEXTURE_OFFSET);
        v.t = (s16)(math_truncToInt(centre + ts * s + tt * c) + CURVE_TEXTURE_OFFSET);
    }
    (void)y;
    curve_colourCorners(d);
    return 1;
}

void curve_update(ObjectHeader* inst, ObjectHeader*) {
    GroundDecal* d = (GroundDecal*)inst;
    if (d->state < CURVE_KEPT) {
        // The step that reaches CURVE_KEPT kills the object, so this counts out a short delay; a
        // decal set to CURVE_KEPT from elsewhere never passes through here.
        if (++d->state == CURVE_KEPT) object_kill(inst);
        return;
    }
    if (d->state == 0) {
        d->state = CURVE_ENDING;
        return;
    }
    if (d->state == CURVE_KEPT) return;
    // framePos holds the frame in its high byte and a fraction below it: a speed of 128 shows each
    // frame for two updates.
    d->framePos = (s16)(d->framePos + d->frameSpeed);
    const SpriteInfo* image = curve_image(d->imageIndex);
    const s32 frames = image != nullptr ? image->frameCount : 1;
    if ((d->framePos >> 8) >= frames) {
        if (d->flags & CURVE_END_WITH_ANIMATION) {
            d->state = CURVE_ENDING;
            return;
        }
        // Holds the last frame: with 4 frames, reaching 1024 goes back to 768, which is frame 3.
        // An image with no frames stays at 0.
        d->framePos = (s16)((frames > 0 ? frames - 1 : 0) << 8);
    }
    const s32 left = d->state - (s32)game_frameTicks;
    // Clamped so that a long frame cannot jump past the 0 that starts the ending: 3 left with 5
    // ticks gone becomes 0.
    d->state = (s16)(left > 0 ? left : 0);
}

DisplayListCommand* curve_drawBegin(DisplayListCommand* gfx, s32, s32, s32) {
    // Clears valid too, which forces the first decal to emit its settings in full. Without that
    // flag, zeroed fields could match a real decal with frame 0 or colour 0.
    memset(&curve_cache, 0, sizeof curve_cache);
    return gfx;
}

// Returns a multiple of 0x10 that curve_draw turns into a row of curve_combineWords: 0x40 / 0x10 -
// 1 is row 3. A new mode needs a new row. The additive flag wins over the image format.
static s32 curve_combineMode(const GroundDecal* d, const SpriteInfo* image) {
    if (d->flags & CURVE_ADDITIVE) return 0x40;
    const u8 format = image->format;
    if (format == CURVE_FORMAT_RGBA) return d->colour == 0 ? 0x20 : 0x10;
    if (format == CURVE_FORMAT_IA) return d->colour == 0 ? 0x50 : 0x60;
    return 0x30;
}

static const u32 curve_combineWords[6][2] = {
    {dl_word(DL_OP_COMBINE, 0x30B261), 0xFF67FFFF}, {dl_word(DL_OP_COMBINE, 0xFFB3FF), 0xFF64FE7F}, {dl_word(DL_OP_COMBINE, 0xFF97FF), 0xFF2DFEFF},
    {dl_word(DL_OP_COMBINE, 0xFFFFFF), 0xFFFCF279}, {dl_word(DL_OP_COMBINE, 0xFFB5FF), 0xFFFCFE38}, {dl_word(DL_OP_COMBINE, 0x30B5FF), 0xFFFFFE38},
};

DisplayListCommand* curve_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32) {
    GroundDecal* d = (GroundDecal*)inst;
    const SpriteInfo* image = curve_image(d->imageIndex);
    if (d->state < 2 || image == nullptr) return gfx;
    const s32 frame = d->framePos >> 8;
    if (!curve_cache.valid || curve_cache.image != image || curve_cache.frame != frame) {
        SpriteParams p;
        memset(&p, 0, sizeof p);
        gfx = sprite_draw(gfx, image, d->framePos, &p, 0, 0, 0, 0, 0);
    }
    const s32 combine = curve_combineMode(d, image);
    if (!curve_cache.valid || curve_cache.combine != combine) {
        const u32* w = curve_combineWords[combine / 0x10 - 1];
        gfx = dl_emit(gfx, w[0], w[1]);
    }
    // Below 26 the alpha is ten times the state, so 25 gives 250 and 2 gives 20; from 26 up it is
    // a full 255. States under 2 have already returned without drawing.
    const s16 alpha = d->state < CURVE_FADE_TICKS ? (s16)(d->state * 10) : 255;
    if (!curve_cache.valid || curve_cache.colour != d->colour || curve_cache.alpha != alpha) {
        // Unpacks five bits per channel and ignores the lowest bit. 0xF801 gives red 31, scaled to
        // 248, with green and blue 0.
        const s32 r = (d->colour >> 11) & 0x1F, g = (d->colour >> 6) & 0x1F, b = (d->colour >> 1) & 0x1F;
        gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR), (u32)(r << 3) << 24 | (u32)(g << 3) << 16 | (u32)(b << 3) << 8 |
                                                           (u32)(alpha & 0xFF));
    }
    curve_cache = {image, frame, combine, d->colour, alpha, 1};
    // The command carries the address of the object's own vertices, not a copy, so they must stay
    // in place and unchanged until the display list has been run.
    gfx = dl_emit(gfx, dl_word(DL_OP_VTX, 4 << 12 | 4 << 1), (u32)(uintptr_t)d->vertices);
    // Vertex numbers are stored doubled. The corners run around the square, so triangles 0-1-2 and
    // 0-2-3 share the diagonal and cover it.
    return dl_emit(gfx, dl_word(DL_OP_TRI2, 0 << 16 | 1 * 2 << 8 | 2 * 2), 0 << 16 | 2 * 2 << 8 | 3 * 2);
}

// ---- Left-outs ----
// Its game data (template, table or record) is given by no description: it logs once and does nothing.

void curve_spawnParabola(const s16* const* triangle, s32 state, s32 colour, s32 imageIndex, float x, float y, float z, s32 size, s32 flags, s32 frameSpeed, s32 lateGroup, s32 ownerTag, s32 list) {
    (void)triangle, (void)state, (void)colour, (void)imageIndex, (void)x, (void)y, (void)z, (void)size, (void)flags, (void)frameSpeed, (void)lateGroup, (void)ownerTag, (void)list;
    port_left_out("curve_spawnParabola");
}
