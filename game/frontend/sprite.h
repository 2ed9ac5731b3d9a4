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

// Selects frame (frame / 256) of the image and writes its load commands.
DisplayListCommand* sprite_draw(DisplayListCommand* gfx, const SpriteInfo* info, s32 frame, SpriteParams* params,
                                s32 line, s32 tile, s32 sOffset, s32 clamp, s32 loadFlags);
// The current source drawn at the parameters' projected world point.
DisplayListCommand* sprite_drawAtWorld(DisplayListCommand* gfx, const SpriteParams* params);
