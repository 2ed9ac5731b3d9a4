/*
 * Turns points and sprite objects into display-list commands, and greys pixels in place. The point
 * field is projected with the current view, each visible point becoming four one-pixel fills. A
 * sprite object's quad is rebuilt at each draw in the vertex area of the current frame parity, and
 * the commands refer to that area by address. Its image and modes are compared with remembered
 * values, held partly in dl_cache and partly in two variables here, so that runs of similar
 * objects emit little more than their vertices and triangles.
 */
#include "game/core/dl_words.h"
#include "game/core/dots.h"

#include <cstring>

#include "game/core/dl_cache.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "port_ram.h"

GAME_BSS const DotPoint* dots_points;
GAME_BSS u8 spriteObject_hideBytes[4];
GAME_BSS u32 spriteObject_renderBits;
GAME_BSS const void* spriteObject_lastImage;
GAME_BSS s32 spriteObject_lastFrame;

const float DOTS_NEAR = 203.0f;

namespace {

enum : u32 {
    DOTS_OP_RENDER_MODE = dl_word(DL_OP_OTHER_MODE, 0x082C0F),
    DOTS_OP_VTX4 = dl_word(DL_OP_VTX, 0x004008),  // four vertices into slots 0 to 3
    DOTS_TRI_A = dl_word(DL_OP_TRI1, 0x000402),
    DOTS_TRI_B = dl_word(DL_OP_TRI1, 0x000604),
    DOTS_RENDER_OPAQUE_LO = 0x00504B50u,
    DOTS_RENDER_COPY_LO = 0x0F0A3238u,
};

// Colours by point type (r, g, b).
const u32 DOTS_COLOURS[4] = {0xFFCDCD, 0xCDD3FF, 0xDAFBDC, 0xFFFFFF};

// The sprite objects' combine modes 0 to 6 (3 is never chosen).
const u32 SPRITE_OBJECT_COMBINES[7][2] = {
    {0xFCFF99FFu, 0xFF327F3Fu}, {0xFC121824u, 0xFF33FFFFu}, {0xFCFFFFFFu, 0xFFFCF279u}, {0, 0},
    {0xFC123224u, 0xFF67FFFFu}, {0xFCFFB3FFu, 0xFF667F3Fu}, {0xFC1235FFu, 0xFFFFFE38u},
};
const u32 SPRITE_OBJECT_MODE6_RENDER[2] = {0xEF182C0Fu, 0x0C184B50u};
// The cache slots hold mode + 1, so that a reset slot (0) matches none.
enum : s16 { SPRITE_RENDER_OPAQUE = 1, SPRITE_RENDER_COPY = 2 };

// The missing low half leaves 7 stored mantissa bits: 0x42C8 becomes 0x42C80000, which is 100.0,
// and the next value up is 100.5.
float dots_float(s16 upper) { return math_floatFromBits((u32)(u16)upper << 16); }

s32 spriteObject_combineMode(u16 flags) {
    if (flags & SPRITE_OBJECT_COMBINE_1) return 1;
    if (flags & SPRITE_OBJECT_COMBINE_2) return 2;
    if (flags & SPRITE_OBJECT_COMBINE_4) return 4;
    if (flags & SPRITE_OBJECT_COMBINE_5) return 5;
    if (flags & SPRITE_OBJECT_COMBINE_6) return 6;
    return 0;
}

void spriteObject_rotate(float* a, float* b, s16 angle) {
    u32 byte = (u16)angle >> 8;
    if (byte == 0) return;
    float c = math_cosByte(byte), s = math_sinByte(byte);
    float x = *a * c - *b * s;
    float y = *a * s + *b * c;
    *a = x;
    *b = y;
}

void spriteObject_vertex(u8* v, s32 x, s32 y, s32 z, s32 s, s32 t, u8 alpha) {
    const s16 words[6] = {(s16)x, (s16)y, (s16)z, 0, (s16)s, (s16)t};
    memcpy(v, words, 12);
    v[12] = v[13] = v[14] = 255;
    v[15] = alpha;
}

// Four corners from the half sizes and the anchor, turned by roll (in the
// quad's plane) and then pitch, rounded and moved to the position.
void spriteObject_corners(SpriteObject* obj, const View* view, u8* area) {
    float hw = obj->halfWidth * view->scaleX * view->scaleY;
    float hh = obj->halfHeight;
    float bottom = -hh, top = hh;
    // With a half height of 20 the quad spans 0 to 40 from its base, -40 to 0 from its top and -20
    // to 20 from its centre. The base flag wins if both are set.
    if (obj->flags & SPRITE_OBJECT_ANCHOR_BASE) bottom = 0, top = 2 * hh;
    else if (obj->flags & SPRITE_OBJECT_ANCHOR_TOP) bottom = -2 * hh, top = 0;
    const float corners[4][2] = {{-hw, bottom}, {hw, bottom}, {hw, top}, {-hw, top}};
    // There are 32 steps to a texel, so an image 32 wide spans 0 to 1024. The vertex keeps 16
    // signed bits, where 1023 texels (32736) is the most that fits.
    s32 texW = obj->image != nullptr ? obj->image->width << 5 : 0;
    s32 texH = obj->image != nullptr ? obj->image->height << 5 : 0;
    for (s32 i = 0; i < 4; i++) {
        float x = corners[i][0], y = corners[i][1], z = 0.0f;
        spriteObject_rotate(&x, &y, obj->roll);
        spriteObject_rotate(&y, &z, obj->pitch);
        // Texel corners in 10.5: the image's left/right and top/bottom.
        s32 s = (i == 1 || i == 2) ? texW : 0, t = (i >= 2) ? 0 : texH;
        spriteObject_vertex(area + i * 16, math_roundToInt(x) + obj->position[0], math_roundToInt(y) + obj->position[1],
                            math_roundToInt(z) + obj->position[2], s, t, obj->alpha);
    }
}

}  // namespace

DisplayListCommand* dots_drawPointField(DisplayListCommand* gfx, const float* viewMatrix) {
    const FloatMatrix* m = (const FloatMatrix*)viewMatrix;
    const View* view = &view_views[game_currentView];
    for (s32 i = 0; i < DOTS_COUNT; i++) {
        const DotPoint* p = &dots_points[i];
        float x, y, z;
        mtx_transformPoint(m, &x, &y, &z, dots_float(p->x), dots_float(p->y), dots_float(p->z));
        float depth = -z;
        // Must come before the divisions: it also drops points behind the viewer, whose depth is
        // zero or negative.
        if (depth <= DOTS_NEAR) continue;
        float sx = view->centreX + x * view->projFactorX / depth;
        float sy = view->centreY - y * view->projFactorY / depth;
        // Negating the whole test skips NaN coordinates too. Past it both values are at least 0,
        // so the truncation below rounds down and the fractions stay in 0 to 1.
        if (!(sx >= 0.0f && sx < (float)video_screenWidth && sy >= 0.0f && sy < (float)video_screenHeight)) continue;
        s32 px = math_truncToInt(sx), py = math_truncToInt(sy);
        float fx = sx - (float)px, fy = sy - (float)py;
        // The weights add up to 1, so brightness is shared out by overlap: at (10.25, 20.5) they
        // are 0.375, 0.125, 0.375 and 0.125, and a brightness of 200 gives alphas 75, 25, 75 and
        // 25.
        const float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
        u32 rgb = DOTS_COLOURS[p->colourType < 3 ? p->colourType : 3];
        for (s32 k = 0; k < 4; k++) {
            s32 alpha = math_roundToInt(p->brightness * weights[k]);
            s32 qx = px + (k & 1), qy = py + (k >> 1);
            gfx = dl_emit(gfx, alpha < 0 ? 0xFFFFFFFFu : dl_word(DL_OP_PRIM_COLOUR), rgb << 8 | (u32)(alpha & 0xFF));
            // Coordinates are in quarter pixels, lower right corner first: pixel (10, 20) gives
            // 0xF602C054 for corner (11, 21) and 0x00028050 for (10, 20).
            gfx = dl_emit(gfx, dl_word(DL_OP_FILL_RECT) | (u32)((qx + 1) * 4) << 12 | (u32)((qy + 1) * 4),
                            (u32)(qx * 4) << 12 | (u32)(qy * 4));
        }
    }
    return gfx;
}

s32 spriteObject_flagByType(u32 type) { return type < 4 ? spriteObject_hideBytes[type] & 1 : 0; }

DisplayListCommand* spriteObject_draw(DisplayListCommand* gfx, SpriteObject* obj, s32 view) {
    if (obj->type == SPRITE_OBJECT_TYPE_HIDEABLE && spriteObject_flagByType((u32)view)) return gfx;
    bool syncFirst = false;
    if (obj->image != spriteObject_lastImage || obj->frame != spriteObject_lastFrame) {
        SpriteParams p;
        memset(&p, 0, sizeof(p));
        gfx = sprite_draw(gfx, obj->image, obj->frame, &p, 0, 0, 0, 0, 0);
        spriteObject_lastImage = obj->image;
        spriteObject_lastFrame = obj->frame;
    } else {
        syncFirst = true;
    }
    // The display list holds the address of these vertices, not a copy, so they must stay
    // unchanged until the list has been processed. Alternating areas keeps the previous frame's
    // quad intact.
    u8* area = obj->vertices[game_frameParity][0];
    spriteObject_corners(obj, &view_views[view], area);

    // When the image is reused, the previous object's triangles may still be drawing, so the first
    // state change needs a pipe sync. Clearing the flag keeps later changes of the same object
    // from adding another.
    auto sync = [&]() {
        if (syncFirst) gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
        syncFirst = false;
    };
    s32 mode = spriteObject_combineMode(obj->flags);
    if (dl_cache.spriteCombineSlot != mode + 1) {
        sync();
        if (mode == 6) gfx = dl_emit(gfx, SPRITE_OBJECT_MODE6_RENDER[0], SPRITE_OBJECT_MODE6_RENDER[1]);
        gfx = dl_emit(gfx, SPRITE_OBJECT_COMBINES[mode][0], SPRITE_OBJECT_COMBINES[mode][1]);
        dl_cache.spriteCombineSlot = (s16)(mode + 1);
    }
    if ((obj->flags & SPRITE_OBJECT_PRIM_ALPHA) && dl_cache.primColour[3] != obj->alpha) {
        sync();
        gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR), obj->alpha);
        dl_cache.primColour[3] = obj->alpha;
    }
    if (obj->flags & SPRITE_OBJECT_COPY_MODE) {
        if (dl_cache.spriteRenderModeSlot != SPRITE_RENDER_COPY) {
            sync();
            gfx = dl_emit(gfx, DOTS_OP_RENDER_MODE | spriteObject_renderBits, DOTS_RENDER_COPY_LO);
            dl_cache.spriteRenderModeSlot = SPRITE_RENDER_COPY;
        }
    } else if (!(obj->flags & SPRITE_OBJECT_COMBINE_6) && dl_cache.spriteRenderModeSlot != SPRITE_RENDER_OPAQUE) {
        sync();
        gfx = dl_emit(gfx, DOTS_OP_RENDER_MODE | spriteObject_renderBits, DOTS_RENDER_OPAQUE_LO);
        dl_cache.spriteRenderModeSlot = SPRITE_RENDER_OPAQUE;
    }
    gfx = dl_emit(gfx, DOTS_OP_VTX4, (u32)(uintptr_t)area);
    // Indices are doubled, so the two commands draw slots 0, 2, 1 and 0, 3, 2, which share the
    // diagonal from the first bottom corner to the opposite top one.
    gfx = dl_emit(gfx, DOTS_TRI_A, 0);
    return dl_emit(gfx, DOTS_TRI_B, 0);
}

void image_greyFromGreen(u16* pixels, s32 bytes) {
    // A row is 8 pixels of 2 bytes. A remainder under 16 bytes is left as it was: 40 bytes convert
    // 16 pixels.
    s32 rows = bytes / 16;
    for (s32 r = 0; r < rows; r++)
        for (s32 i = 0; i < 8; i++) {
            u16 p = pixels[r * 8 + i];
            // The mask keeps green and alpha, and multiplying by 0x802 puts a copy of green at bit
            // 11 and at bit 1. For 0xFA81 green is 10, so 0x0281 + 0x5014 gives 0x5295, with all
            // three colours at 10 and alpha still set.
            pixels[r * 8 + i] = (u16)((p & 0x07C1) + ((p >> 6) & 0x1F) * 0x802);
        }
}
