// The game's 2D sprites and image loading.
#pragma once

#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "port.h"

// An image as the sprite path reads it: a texture id (below 0x10000000) or
// the address of a list of ids, one per frame; the frame count; its size,
// format and pixel size.
struct SpriteInfo {
    u32 texture;
    u8 frameCount;
    u8 spare;
    u16 width, height;
    u8 format;
    u8 pixelSize;
};
static_assert(sizeof(SpriteInfo) == 12);

// A sprite's drawing parameters (owned by the caller).
struct SpriteParams {
    s16 x, y, z;          // the world point of sprite_drawAtWorld
    s16 scaleX, scaleY;   // 4096: one texel per pixel; 0 draws nothing
    u8 alpha;
    u8 animSpeed;
    s8 animPhase;
    u8 flags;             // 1 mirror horizontally, 2 vertically
    u8 pad[2];
    const void* source;   // set by sprite_draw
};
static_assert(sizeof(SpriteParams) == 20);

enum : u8 {
    SPRITE_MIRROR_X = 1,
    SPRITE_MIRROR_Y = 2,
};

// The image a sprite draw takes its pictures from.
struct SpriteSource {
    u32 texture;       // a texture id, or an address
    u16 width, height;
    u8 format, pixelSize, frameCount;
    u8 pad;
};
static_assert(sizeof(SpriteSource) == 12);

// The rectangle scratch of the last placed sprite.
struct SpriteRect {
    float scaleX, scaleY;
    float left, top;
    float divisor;
    float width, height;
};

enum : u32 {
    SPRITE_TEXTURE_MISSING = 0x80000000,
    SPRITE_PALETTE_MODE = 0x8000,
};

enum : s32 {
    SPRITE_VIEWS = 4,
    SPRITE_ORIGIN = 256,          // texel of the tile where a picture starts
    SPRITE_WORLD_FAR = 4000,      // world sprites at or beyond this are not drawn
    SPRITE_PART_CLAMP = 2,
    SPRITE_PART_LOAD_FLAGS = 3,
};

// Flags of sprite_drawMultipart.
enum : s32 {
    SPRITE_PARTS_BORDERED = 1,  // each part texture has a hidden border of one texel
    SPRITE_PARTS_MIRROR_X = 2,
    SPRITE_PARTS_MIRROR_Y = 4,
};

// Per view: camera times projection of the current frame, for sprites and
// anchored text.
extern FloatMatrix sprite_viewMatrices[SPRITE_VIEWS];

// The screen's scales of the overlay and text drawing (1.0: no scaling).
extern float overlay_screenScaleX, overlay_screenScaleY;

extern SpriteSource sprite_source;
extern u32 sprite_lastTexture;
extern u32 sprite_paletteMode;
extern u8 sprite_colour[3];
extern u8 sprite_modeFlag;
extern SpriteRect sprite_rect;
extern const DisplayListCommand sprite_renderStateList[];

DisplayListCommand* sprite_beginRenderState(DisplayListCommand* gfx);
DisplayListCommand* sprite_emitRenderState(DisplayListCommand* gfx);
void sprite_setSource(const SpriteInfo* info, s32 frame, SpriteParams* params);
DisplayListCommand* sprite_emit(DisplayListCommand* gfx, const SpriteSource* source, s32 line, s32 tile, s32 frame,
                                s32 sOffset, s32 clamp, s32 sOrigin, s32 tOrigin, s32 loadFlags);
// Scales and box of the current source on screen; false when nothing shows.
bool sprite_computeRect(const SpriteParams* params, float scaleX, float scaleY, float x, float y, float divisor);
DisplayListCommand* sprite_emitRect(DisplayListCommand* gfx, const SpriteParams* params);
DisplayListCommand* sprite_place(DisplayListCommand* gfx, SpriteParams* params, float scaleX, float scaleY, float x,
                                 float y, float divisor);
DisplayListCommand* sprite_drawCentred(DisplayListCommand* gfx, SpriteParams* params, float x, float y);

// Selects frame (frame / 256) of the image and writes its load commands.
DisplayListCommand* sprite_draw(DisplayListCommand* gfx, const SpriteInfo* info, s32 frame, SpriteParams* params,
                                s32 line, s32 tile, s32 sOffset, s32 clamp, s32 loadFlags);
// sprite_draw with the texel origins of the tile given.
DisplayListCommand* sprite_drawScaled(DisplayListCommand* gfx, const SpriteInfo* info, s32 frame, SpriteParams* params,
                                      s32 line, s32 tile, s32 sOffset, s32 clamp, s32 sOrigin, s32 tOrigin,
                                      s32 loadFlags);
// The current source drawn at the parameters' projected world point.
DisplayListCommand* sprite_drawAtWorld(DisplayListCommand* gfx, SpriteParams* params);
void sprite_updateViewMatrices(s32 v);
// A world point through the current view's sprite matrix; 0 when it lies at
// the far limit or beyond, or at the near limit or nearer.
s32 sprite_projectAnchor(float* x, float* y, float* z, float* w, float wx, float wy, float wz, float farLimit);
// A large picture of parts, each part a texture of its own; scales 4096 = 1.0.
DisplayListCommand* sprite_drawMultipart(DisplayListCommand* gfx, const SpriteInfo* info, s32 totalWidth,
                                         s32 totalHeight, float scaleX, float scaleY, float centreX, float centreY,
                                         s32 flags, s32 sOffset, s32 rightExtension, s32 frame);
