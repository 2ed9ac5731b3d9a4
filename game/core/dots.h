// Drawing routines that sit with the engine's maths: a field of 384 coloured
// points drawn as anti-aliased pixels, the draw routine of sprite objects (a
// rotated, anchored image quad), and a pixel routine.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct SpriteInfo;

enum : s32 {
    DOTS_COUNT = 384,
};

// One point: the upper halves of float x, y, z (value << 16 is the float's
// bits), a colour type and a brightness.
struct DotPoint {
    s16 x, y, z;
    u8 colourType;
    u8 brightness;
};
static_assert(sizeof(DotPoint) == 8);

extern const DotPoint* dots_points;

// Points nearer than this depth are not drawn.
extern const float DOTS_NEAR;

DisplayListCommand* dots_drawPointField(DisplayListCommand* gfx, const float* viewMatrix);

// A sprite object: an image quad turned by roll and pitch and anchored at its
// base, top or centre.
struct SpriteObject {
    const SpriteInfo* image;
    s32 frame;
    s16 roll, pitch;      // 16-bit angles; only the top byte counts, and only above 255
    s16 halfWidth, halfHeight;
    s16 position[3];
    u16 flags;            // SPRITE_OBJECT_*
    u8 type;              // SPRITE_OBJECT_TYPE_HIDEABLE can be hidden per view
    u8 alpha;
    u8 pad[2];
    u8 vertices[2][4][16];  // one area per frame parity
};
static_assert(offsetof(SpriteObject, flags) == 22);
static_assert(offsetof(SpriteObject, vertices) == 28);

enum : u16 {
    SPRITE_OBJECT_COMBINE_1 = 0x8,
    SPRITE_OBJECT_COMBINE_2 = 0x10,
    SPRITE_OBJECT_COPY_MODE = 0x20,
    SPRITE_OBJECT_ANCHOR_BASE = 0x200,
    SPRITE_OBJECT_COMBINE_4 = 0x400,
    SPRITE_OBJECT_PRIM_ALPHA = 0x800,
    SPRITE_OBJECT_COMBINE_5 = 0x1000,
    SPRITE_OBJECT_COMBINE_6 = 0x2000,  // writes its own render mode
    SPRITE_OBJECT_ANCHOR_TOP = 0x4000,
};
enum : u8 { SPRITE_OBJECT_TYPE_HIDEABLE = 1 };

// The four per-type hide bytes, the render-mode bits ORed into the sprite
// objects' render modes, and the image and frame loaded last.
extern u8 spriteObject_hideBytes[4];
extern u32 spriteObject_renderBits;
extern const void* spriteObject_lastImage;
extern s32 spriteObject_lastFrame;

DisplayListCommand* spriteObject_draw(DisplayListCommand* gfx, SpriteObject* obj, s32 view);
s32 spriteObject_flagByType(u32 type);
// Red and blue take the value of green (RGBA 5551), in rows of 8 pixels.
void image_greyFromGreen(u16* pixels, s32 bytes);
