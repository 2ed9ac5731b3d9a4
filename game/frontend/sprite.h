// The game's 2D sprites and image loading.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

// Selects the image source of obj (frame, or the given source) and writes its
// load commands; returns the advanced cursor.
DisplayListCommand* sprite_drawScaled(DisplayListCommand* gfx, const void* obj, s32 frame, const void* source, s32 x,
                                      s32 y, s32 flags, s32 b, s32 c, s32 d, s32 quality);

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
// The current source drawn at the parameters' projected world point.
DisplayListCommand* sprite_drawAtWorld(DisplayListCommand* gfx, const SpriteParams* params);
